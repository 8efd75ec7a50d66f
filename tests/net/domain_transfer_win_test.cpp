// The product's URL rewriting library, loaded for real from the product
// folder.
#include <gtest/gtest.h>

#include "net/domain_transfer.h"
#include "support/scratch.h"

namespace {

TEST(DomainTransferWin, LibraryFromTheProductFolderRewritesUrls) {
  testsupport::Scratch scratch;
  scratch.CopyIn(testsupport::FixturePath("domain/ostaux.dll"), u"ostaux.dll");
  const std::u16string folder = scratch.dir() + u"\\";
  net::ResetDomainTransferForTesting();
  ASSERT_TRUE(net::LoadDomainTransfer(folder));
  EXPECT_EQ(net::RewriteUrl(u"http://old.example/c/"),
            u"http://new.example/c/?data=" + folder + u"data");
  EXPECT_EQ(net::RewriteUrl(u"http://other.example/c/"), u"http://other.example/c/");
  net::ResetDomainTransferForTesting();
  EXPECT_EQ(net::RewriteUrl(u"http://old.example/c/"), u"http://old.example/c/");
}

TEST(DomainTransferWin, MissingOrForeignLibrariesChangeNothing) {
  testsupport::Scratch scratch;
  net::ResetDomainTransferForTesting();
  EXPECT_FALSE(net::LoadDomainTransfer(scratch.dir() + u"\\"));  // no library there
  net::ResetDomainTransferForTesting();
  // A library without the entry point.
  scratch.CopyIn(testsupport::FixturePath("launch/record_command_line.exe"), u"ostaux.dll");
  EXPECT_FALSE(net::LoadDomainTransfer(scratch.dir() + u"\\"));
  EXPECT_EQ(net::RewriteUrl(u"http://old.example/c/"), u"http://old.example/c/");
  net::ResetDomainTransferForTesting();
  // A library whose entry fails but still hands out an object.
  testsupport::Scratch failing;
  failing.CopyIn(testsupport::FixturePath("domain/ostaux_failing.dll"), u"ostaux.dll");
  EXPECT_FALSE(net::LoadDomainTransfer(failing.dir() + u"\\"));
  EXPECT_EQ(net::RewriteUrl(u"http://old.example/c/"), u"http://old.example/c/");
  net::ResetDomainTransferForTesting();
}

}  // namespace
