// Files, folders and code pages as the installer uses them, on the simulated
// machine and on Windows alike.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace platform {
namespace {

TEST(Files, WriteReadAndErrors) {
  testsupport::Scratch scratch;
  const std::u16string path = scratch.Path(u"\u6587\u4ef6.txt");
  ASSERT_EQ(WriteWholeFile(path, std::string("hello\0world", 11)), 0);
  std::string data;
  ASSERT_EQ(ReadWholeFile(path, data), 0);
  EXPECT_EQ(data, std::string("hello\0world", 11));
  EXPECT_EQ(FileSize(path), 11);

  // Names compare without regard to case.
  std::u16string upper = scratch.Path(u"\u6587\u4ef6.TXT");
  EXPECT_TRUE(FileExists(upper));
  EXPECT_EQ(ReadWholeFile(upper, data, 11), 0);
  EXPECT_EQ(ReadWholeFile(upper, data, 10), kErrorFileTooLarge);
  EXPECT_TRUE(data.empty());

  EXPECT_EQ(ReadWholeFile(scratch.Path(u"missing.txt"), data), kErrorFileNotFound);
  EXPECT_EQ(ReadWholeFile(scratch.Path(u"missing\\file.txt"), data), kErrorPathNotFound);
  EXPECT_EQ(GetAttributes(scratch.Path(u"missing")), kInvalidAttributes);
  EXPECT_EQ(FileSize(scratch.Path(u"missing")), -1);

  File f;
  ASSERT_EQ(f.Open(path, File::Access::ReadWrite, File::Disposition::OpenExisting), 0);
  ASSERT_TRUE(f.Seek(6));
  char buf[5];
  EXPECT_EQ(f.Read(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(f.Read(buf, sizeof buf), 0);
  EXPECT_EQ(f.Size(), 11);
  File moved = std::move(f);
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_FALSE(f.IsOpen());
  moved.Close();
  EXPECT_EQ(f.Open(path, File::Access::Write, File::Disposition::CreateNew), kErrorFileExists);
}

TEST(Files, SharingAsWindowsChecksIt) {
  testsupport::Scratch scratch;
  const std::u16string path = scratch.WriteFile(u"held.dat", "held");
  const std::u16string moved = scratch.Path(u"moved.dat");
  struct Case {
    uint32_t share;  // of the open that holds the file
    bool readers, writers, movers;
  };
  const Case cases[] = {
      {File::kShareNone, false, false, false},
      {File::kShareRead, true, false, false},
      {File::kShareRead | File::kShareDelete, true, false, true},
      {File::kShareAll, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    File held;
    ASSERT_EQ(held.Open(path, File::Access::Read, File::Disposition::OpenExisting, c.share), 0);
    File other;
    EXPECT_EQ(other.Open(path, File::Access::Read, File::Disposition::OpenExisting),
              c.readers ? 0 : kErrorSharingViolation);
    other.Close();
    EXPECT_EQ(other.Open(path, File::Access::Write, File::Disposition::OpenExisting),
              c.writers ? 0 : kErrorSharingViolation);
    other.Close();
    // An open that does not share reading conflicts with the holder, a reader.
    EXPECT_EQ(other.Open(path, File::Access::Read, File::Disposition::OpenExisting,
                         File::kShareAll & ~File::kShareRead),
              kErrorSharingViolation);
    other.Close();
    EXPECT_EQ(MovePath(path, moved), c.movers);
    if (c.movers) {
      ASSERT_TRUE(MovePath(moved, path));
    } else {
      EXPECT_EQ(LastError(), kErrorSharingViolation);
    }
  }
  // Closed, the file is free again.
  EXPECT_TRUE(RemoveFile(path));
}

TEST(Files, FoldersAttributesMoves) {
  testsupport::Scratch scratch;
  const std::u16string deep = scratch.Path(u"a\\b\\c");
  ASSERT_TRUE(MakeDirectories(deep));
  EXPECT_TRUE(MakeDirectories(deep));  // already there
  EXPECT_FALSE(MakeDirectory(deep));
  EXPECT_TRUE(DirectoryExists(scratch.Path(u"A\\B")));
  EXPECT_TRUE(GetAttributes(deep) & kAttrDirectory);

  const std::u16string file = deep + u"\\locked.dat";
  ASSERT_EQ(WriteWholeFile(file, "x"), 0);
  ASSERT_TRUE(SetAttributes(file, kAttrReadOnly));
  EXPECT_TRUE(GetAttributes(file) & kAttrReadOnly);
  EXPECT_FALSE(RemoveFile(file));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_FALSE(RemoveEmptyDirectory(scratch.Path(u"a")));  // not empty

  const std::u16string other = scratch.Path(u"other.dat");
  ASSERT_EQ(WriteWholeFile(other, "y"), 0);
  const std::u16string moved = scratch.Path(u"a\\moved.dat");
  ASSERT_TRUE(MovePath(other, moved));
  EXPECT_FALSE(FileExists(other));
  ASSERT_EQ(WriteWholeFile(other, "z"), 0);
  EXPECT_FALSE(MovePath(other, moved));
  EXPECT_TRUE(MovePath(other, moved, kMoveReplaceExisting));
  std::string data;
  ASSERT_EQ(ReadWholeFile(moved, data), 0);
  EXPECT_EQ(data, "z");
  EXPECT_TRUE(CopyFileTo(moved, other, true));
  EXPECT_FALSE(CopyFileTo(moved, other, true));

  std::vector<std::u16string> names;
  for (const auto& e : ListDirectory(scratch.Path(u"a"))) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"b", u"moved.dat"}));

  // The tree goes, read-only file and all.
  EXPECT_TRUE(DeleteTree(scratch.Path(u"a")));
  EXPECT_EQ(GetAttributes(scratch.Path(u"a")), kInvalidAttributes);
  EXPECT_TRUE(DeleteTree(scratch.Path(u"a")));  // nothing left is success
}

TEST(Files, MoveAtRebootIsQueuedForWindows) {
  testsupport::Scratch scratch;
  const std::u16string doomed = scratch.WriteFile(u"doomed.tmp", "x");
  ASSERT_TRUE(MovePath(doomed, u"", kMoveDelayUntilReboot));
  EXPECT_TRUE(FileExists(doomed));  // nothing happens before the restart

  RegKey key;
  ASSERT_EQ(key.Open(RegRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                     RegView::Key64),
            0);
  RegValue pending;
  ASSERT_EQ(key.QueryValue(u"PendingFileRenameOperations", pending), 0);
  ASSERT_EQ(pending.type, RegType::MultiSz);
  ASSERT_GE(pending.strings.size(), 2u);
  // The last pair is ours: the source in NT form and an empty target.
  EXPECT_TRUE(pending.strings[pending.strings.size() - 2].ends_with(u"doomed.tmp"));
  EXPECT_EQ(pending.strings.back(), u"");
}

TEST(CodePage, ChineseTextThroughGbk) {
  testsupport::Scratch scratch;  // a machine to ask for its code page
  EXPECT_EQ(ToCodePage(936, u"\u4e2d\u6587 ok"), "\xd6\xd0\xce\xc4 ok");
  EXPECT_EQ(FromCodePage(936, "\xd6\xd0\xce\xc4 ok"), u"\u4e2d\u6587 ok");
  EXPECT_EQ(ToCodePage(1252, u"caf\u00e9 \u4e2d"), "caf\xe9 ?");
  EXPECT_EQ(ToCodePage(kCodePageUtf8, u"\u4e2d"), "\xe4\xb8\xad");
  EXPECT_EQ(FromAnsi(ToAnsi(u"plain ascii")), u"plain ascii");
}

TEST(SystemInfo, FoldersAreConsistent) {
  testsupport::Scratch scratch;
  const std::u16string windows = WindowsFolder();
  EXPECT_EQ(windows.size() >= 3 && windows[1] == u':', true);
  EXPECT_EQ(SystemFolder().substr(0, windows.size()), windows);
  const std::u16string temp = TempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_TRUE(Is64BitWindows());
  EXPECT_GE(TrueWindowsVersion().major, 6u);
  const uint64_t t1 = TickCount64();
  EXPECT_GE(TickCount64(), t1);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(SystemInfo, ExpandsEnvironmentVariables) {
  testsupport::Scratch scratch;
  const std::u16string temp = EnvironmentVariable(u"TEMP");
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(ExpandEnvironment(u"%TEMP%\\zenttemp"), temp + u"\\zenttemp");
  EXPECT_EQ(ExpandEnvironment(u"%temp%"), temp);
  EXPECT_EQ(ExpandEnvironment(u"100% sure %NO_SUCH_VAR_ZT% 50%"),
            u"100% sure %NO_SUCH_VAR_ZT% 50%");
  EXPECT_EQ(ExpandEnvironment(u"%%TEMP%"), u"%%TEMP%");  // "%%" names nothing
  EXPECT_EQ(ExpandEnvironment(u"%TEMP%%TEMP%"), temp + temp);
  EXPECT_NE(CurrentProcessId(), 0u);
}

}  // namespace
}  // namespace platform
