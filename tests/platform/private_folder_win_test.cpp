// Private folders on real Windows: the access list read back from the folder
// made, and from a folder that was there before with an open list.
#include <windows.h>

#include <gtest/gtest.h>
// <aclapi.h> and <sddl.h> need <windows.h> before them.
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "base/text.h"
#include "platform/private_folder.h"
#include "support/scratch.h"

namespace platform {
namespace {

// The folder's access list as SDDL text.
std::string DaclOf(const std::u16string& path) {
  std::wstring wide(path.begin(), path.end());
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return "(unreadable)";
  wchar_t* text = nullptr;
  std::string out = "(unconvertible)";
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    out = cf::text::ToUtf8(std::u16string(text, text + wcslen(text)));
    ::LocalFree(text);
  }
  ::LocalFree(sd);
  return out;
}

void ExpectPrivate(const std::string& dacl) {
  EXPECT_EQ(dacl.rfind("D:P", 0), 0u) << dacl;  // protected: nothing from the parent
  EXPECT_NE(dacl.find(";FA;;;BA)"), std::string::npos) << dacl;
  EXPECT_NE(dacl.find(";FA;;;SY)"), std::string::npos) << dacl;
  EXPECT_EQ(dacl.find(";;;AU)"), std::string::npos) << dacl;
  EXPECT_EQ(dacl.find(";;;WD)"), std::string::npos) << dacl;
}

// Whether the file system keeps the access lists given to new folders
// (Wine's does not: it answers with a list of its own).
bool KeepsAccessLists(const testsupport::Scratch& scratch) {
  const std::u16string probe = scratch.Path(u"probe");
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)", SDDL_REVISION_1,
                                                              &sd, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
  std::wstring wide(probe.begin(), probe.end());
  const bool made = ::CreateDirectoryW(wide.c_str(), &attributes);
  ::LocalFree(sd);
  return made && DaclOf(probe) == "D:P(A;;FA;;;SY)";
}

TEST(PrivateFolder, NewFoldersAreMadeProtectedExistingOnesAreProtectedOnlyWhenAsked) {
  testsupport::Scratch scratch;
  EXPECT_EQ(CreatePrivateFolder(scratch.Path(u"missing\\child")), ERROR_PATH_NOT_FOUND);
  if (!KeepsAccessLists(scratch)) GTEST_SKIP() << "the file system keeps no access lists";
  const std::u16string made = scratch.Path(u"zenttemp");
  ASSERT_EQ(CreatePrivateFolder(made), 0);
  ExpectPrivate(DaclOf(made));
  EXPECT_TRUE(IsPrivateFolder(made));
  // Made once only: a second call does not take it over.
  EXPECT_EQ(CreatePrivateFolder(made), ERROR_ALREADY_EXISTS);

  // A folder someone made first, writable by everyone.
  const std::u16string open = scratch.Path(u"open");
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
  std::wstring wide(open.begin(), open.end());
  ASSERT_TRUE(::CreateDirectoryW(wide.c_str(), &attributes));
  ::LocalFree(sd);
  EXPECT_FALSE(IsPrivateFolder(open));
  EXPECT_EQ(CreatePrivateFolder(open), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(IsPrivateFolder(open));
  ASSERT_EQ(ProtectFolder(open), 0);
  ExpectPrivate(DaclOf(open));
  EXPECT_FALSE(IsPrivateFolder(scratch.Path(u"nothing here")));
}

}  // namespace
}  // namespace platform
