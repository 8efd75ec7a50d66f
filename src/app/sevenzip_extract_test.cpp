// Unpacking archives made by the 7z tool (tests/fixtures/sevenzip.cmake) from
// memory, on the simulated machine and on Windows.
#include "app/sevenzip_extract.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/install_log.h"
#include "base/text.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace app {
namespace {

using platform::File;
using testsupport::FixturePath;
using testsupport::Scratch;

std::string ReadHost(const std::string& relative) {
  std::ifstream in(FixturePath(relative), std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadWindows(const std::u16string& path) {
  std::string out;
  platform::ReadWholeFile(path, out);
  return out;
}

// Owns the object the way the installer does: create, use, Release.
struct Extractor {
  C7zExtractImpl* impl = new C7zExtractImpl;
  ~Extractor() { impl->Release(); }
  C7zExtractImpl* operator->() { return impl; }
};

int32_t Extract(const std::string& archive, const std::u16string& folder) {
  Extractor x;
  return x->ExtractToDir(archive.data(), static_cast<uint32_t>(archive.size()), folder);
}

std::vector<std::u16string> PendingMoves() {
  platform::RegKey key;
  platform::RegValue value;
  if (key.Open(platform::RegRoot::LocalMachine,
               u"SYSTEM\\CurrentControlSet\\Control\\Session Manager", platform::RegView::Key64) ||
      key.QueryValue(u"PendingFileRenameOperations", value))
    return {};
  return value.strings;
}

bool EndsWithIgnoreCase(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() &&
         cf::text::EqualsIgnoreCase(text.substr(text.size() - tail.size()), tail);
}

// The entry after the one naming `source` (its target), or nullopt.
std::optional<std::u16string> PendingTargetOf(std::u16string_view source) {
  const auto moves = PendingMoves();
  for (size_t i = 0; i + 1 < moves.size(); i += 2)
    if (EndsWithIgnoreCase(moves[i], source)) return moves[i + 1];
  return std::nullopt;
}

TEST(SevenZipExtract, UnpacksByteExactToDiskAndThroughMemory) {
  struct Case {
    const char* archive;
    const char* content;  // folder of the originals
    std::vector<const char*> files;
  };
  const Case cases[] = {
      {"7z/solid.7z",
       "7z/content/solid",
       {"top.txt", "empty.txt", "install_res/DRIVER.SYS", "install_res/a/b/deep.txt",
        "install_res/a/random.txt"}},
      {"7z/bcj2.7z", "pe", {"ver_plain32.exe"}},
  };
  for (const bool memory : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.archive) + (memory ? " through memory" : " to disk"));
      Scratch scratch;
      const std::string archive = ReadHost(c.archive);
      ASSERT_FALSE(archive.empty());
      const std::u16string dest = scratch.Path(u"dest");
      Extractor x;
      if (memory) {
        ASSERT_EQ(x->ExtractToMemory(archive.data(), static_cast<uint32_t>(archive.size())), 0);
        EXPECT_FALSE(platform::DirectoryExists(dest));  // nothing on disk yet
        ASSERT_EQ(x->ExtractMemoryFiles(dest), 0);
      } else {
        ASSERT_EQ(x->ExtractToDir(archive.data(), static_cast<uint32_t>(archive.size()), dest), 0);
      }
      for (const char* name : c.files) {
        std::u16string relative = cf::text::FromUtf8(name);
        std::replace(relative.begin(), relative.end(), u'/', u'\\');
        EXPECT_TRUE(platform::FileExists(dest + u"\\" + relative)) << name;
        EXPECT_EQ(ReadWindows(dest + u"\\" + relative),
                  ReadHost(std::string(c.content) + "/" + name))
            << name;
      }
      if (std::string(c.archive) == "7z/solid.7z") {
        EXPECT_TRUE(platform::DirectoryExists(dest + u"\\install_res\\emptydir"));
        EXPECT_EQ(ReadWindows(dest + u"\\install_res\\\u76ee\u5f55\\\u8bf4\u660e.txt"),
                  "a name that is not ASCII\n");
        // The driver, its extension in capitals, also goes to the drivers folder.
        EXPECT_EQ(ReadWindows(platform::SystemFolder() + u"\\drivers\\DRIVER.SYS"),
                  "driver bytes\n");
        platform::RemoveFile(platform::SystemFolder() + u"\\drivers\\DRIVER.SYS");
      }
    }
  }
}

TEST(SevenZipExtract, MemoryFilesAreFiledByFolder) {
  const std::string archive = ReadHost("7z/solid.7z");
  Extractor x;
  ASSERT_EQ(x->ExtractToMemory(archive.data(), static_cast<uint32_t>(archive.size())), 0);
  const auto& tree = x->memory_tree();
  ASSERT_TRUE(tree.count(u"."));
  ASSERT_TRUE(tree.count(u"install_res\\a\\b"));
  ASSERT_EQ(tree.at(u"install_res\\a\\b").size(), 1u);
  EXPECT_EQ(tree.at(u"install_res\\a\\b")[0]->path, u"install_res\\a\\b\\deep.txt");
  EXPECT_EQ(tree.at(u"install_res\\a\\b")[0]->total, 16u);
  ASSERT_TRUE(tree.count(u"install_res\\a"));
  EXPECT_EQ(tree.at(u"install_res\\a")[0]->total, 300000u);
}

TEST(SevenZipExtract, MemoryFilesStopAt500MiB) {
  const std::string archive = ReadHost("7z/solid.7z");
  Extractor x;
  ASSERT_EQ(x->ExtractToMemory(archive.data(), static_cast<uint32_t>(archive.size())), 0);
  const char bytes[16] = {};
  uint32_t written = 0;
  ASSERT_EQ(x->OnItemData(bytes, 16, &written), kZibFail);  // no current file
  ASSERT_EQ(x->OnItemStart(u"big.bin"), kZibOk);
  EXPECT_EQ(x->OnItemData(bytes, 16, &written), kZibOk);
  EXPECT_EQ(written, 16u);
  // Refused before a byte is copied, so the length may exceed the buffer.
  EXPECT_EQ(x->OnItemData(bytes, static_cast<uint32_t>(kMaxMemoryFileBytes - 15), &written),
            kZibFail);
  EXPECT_EQ(x->OnItemData(bytes, 16, &written), kZibOk);
  // One byte past 500 MiB in all.
  EXPECT_EQ(x->OnItemData(bytes, static_cast<uint32_t>(kMaxMemoryFileBytes - 31), &written),
            kZibFail);
}

TEST(SevenZipExtract, ItemsThatLeaveTheFolderAreNotWritten) {
  Scratch scratch;
  const std::string archive = ReadHost("7z/traversal.7z");
  const std::u16string dest = scratch.Path(u"deep\\dest");
  EXPECT_EQ(Extract(archive, dest), 0);
  EXPECT_EQ(ReadWindows(dest + u"\\ok.txt"), "inside\n");
  EXPECT_FALSE(platform::FileExists(scratch.Path(u"deep\\evil.txt")));
  EXPECT_EQ(platform::ListDirectory(scratch.Path(u"deep")).size(), 1u);  // dest only

  struct PathCase {
    const char16_t* path;
    bool safe;
  };
  const PathCase paths[] = {
      {u"a.txt", true},         {u"a\\b\\c.dll", true}, {u"a/b/c", true},
      {u"..a\\b..c", true},     {u"..\\x", false},      {u"a\\..\\..\\x", false},
      {u"a/../../x", false},    {u"a\\... \\x", false}, {u"\\x", false},
      {u"/etc/x", false},       {u"C:\\x", false},      {u"C:x", false},
      {u"a.txt:stream", false}, {u"", false},           {u"\\\\server\\share\\x", false},
  };
  for (const auto& p : paths) EXPECT_EQ(IsSafeItemPath(p.path), p.safe) << cf::text::ToUtf8(p.path);
}

TEST(SevenZipExtract, BadArchivesFailAndDamagedItemsDoNotStopTheRest) {
  Scratch scratch;
  const std::string solid = ReadHost("7z/solid.7z");
  std::string header_damaged = solid;
  header_damaged[header_damaged.size() - 3] ^= 0x55;  // the header sits at the end
  const std::string bad[] = {
      std::string(),
      std::string("not an archive at all"),
      solid.substr(0, 64),  // the header is cut off
      header_damaged,
  };
  for (size_t i = 0; i < std::size(bad); ++i)
    EXPECT_NE(Extract(bad[i], scratch.Path(u"bad")), 0) << "case " << i;
  EXPECT_TRUE(platform::ListDirectory(scratch.Path(u"bad")).empty());

  // Each item of this archive is packed on its own; the first one's bytes
  // start right after the 32-byte signature header.
  std::string damaged = ReadHost("7z/nonsolid.7z");
  for (size_t i = 40; i < 80; ++i) damaged[i] ^= 0x5A;
  const std::u16string dest = scratch.Path(u"damaged");
  EXPECT_EQ(Extract(damaged, dest), 0);
  EXPECT_NE(ReadWindows(dest + u"\\first.txt"), ReadHost("7z/content/nonsolid/first.txt"));
  EXPECT_EQ(ReadWindows(dest + u"\\second.txt"), "the second item\n");
}

// What the install log received while `run` ran.
template <typename F>
std::string LoggedWhile(Scratch& scratch, F run) {
  const std::u16string path = scratch.Path(u"zent.log");
  EXPECT_EQ(TheInstallLog().Start(path), 0);
  run();
  TheInstallLog().Stop();
  return ReadWindows(path);
}

TEST(SevenZipExtract, ADamagedSolidBlockCostsOnlyItsOwnItems) {
  // Three solid blocks of two items each, and a link: damage in the middle
  // of the packed data hits one block. Whatever comes out must be the
  // original bytes; the block's items after the damage are logged and left
  // out, and the other blocks' items, before and after, come out.
  Scratch scratch;
  std::string archive = ReadHost("7z/blocks.7z");
  ASSERT_GT(archive.size(), 1000u);
  uint64_t header_offset = 0;
  std::memcpy(&header_offset, archive.data() + 12, 8);  // packed data: 32 .. 32 + this
  for (size_t i = 0; i < 64; ++i) archive[32 + header_offset / 2 + i] ^= 0x5A;

  const std::u16string dest = scratch.Path(u"dest");
  int32_t result = -1;
  const std::string log = LoggedWhile(scratch, [&] { result = Extract(archive, dest); });
  EXPECT_EQ(result, 0);
  int missing = 0;
  for (int i = 1; i <= 6; ++i) {
    const std::u16string path = dest + u"\\item" + cf::text::FromUtf8(std::to_string(i)) + u".txt";
    if (!platform::FileExists(path)) {
      ++missing;
      continue;
    }
    EXPECT_EQ(ReadWindows(path), ReadHost("7z/content/blocks/item" + std::to_string(i) + ".txt"))
        << "item " << i;
  }
  EXPECT_GE(missing, 1);
  EXPECT_LE(missing, 2);
  EXPECT_FALSE(platform::FileExists(dest + u"\\link.txt"));
  EXPECT_NE(log.find("7z block damaged"), std::string::npos) << log;
  EXPECT_NE(log.find("7z item damaged: item"), std::string::npos) << log;
  EXPECT_NE(log.find("7z item skipped (not a file): link.txt"), std::string::npos) << log;
}

// A 7z number: the count of leading one bits of the first byte says how
// many bytes follow.
size_t NumberLength(uint8_t first) {
  size_t n = 1;
  for (uint8_t mask = 0x80; mask != 0 && (first & mask); mask >>= 1) ++n;
  return n;
}

uint64_t ReadNumber(const std::string& bytes, size_t* at) {
  const uint8_t first = static_cast<uint8_t>(bytes.at(*at));
  const size_t n = NumberLength(first);
  uint64_t value = 0;
  for (size_t i = 1; i < n; ++i) value |= uint64_t(uint8_t(bytes.at(*at + i))) << (8 * (i - 1));
  if (n < 9) value |= uint64_t(first & (0xFF >> n)) << (8 * (n - 1));
  *at += n;
  return value;
}

// The plain-header fixture with its one block declaring `unpacked` bytes:
// the size after kCodersUnpackSize is rewritten in the 9-byte form, and the
// header's size and both CRCs follow.
std::string WithDeclaredBlockSize(std::string archive, uint64_t unpacked) {
  uint64_t header_offset = 0;
  std::memcpy(&header_offset, archive.data() + 12, 8);
  const size_t header = 32 + static_cast<size_t>(header_offset);
  size_t at = header;
  auto expect = [&](uint8_t id) {
    EXPECT_EQ(uint8_t(archive.at(at)), id) << "at " << at;
    ++at;
  };
  expect(0x01);                                       // header
  expect(0x04);                                       // main streams
  expect(0x06);                                       // pack info
  ReadNumber(archive, &at);                           // pack position
  const uint64_t streams = ReadNumber(archive, &at);  // pack streams
  expect(0x09);                                       // sizes
  for (uint64_t i = 0; i < streams; ++i) ReadNumber(archive, &at);
  expect(0x00);
  expect(0x07);  // unpack info
  expect(0x0B);  // folders
  EXPECT_EQ(ReadNumber(archive, &at), 1u);
  expect(0x00);                             // not external
  EXPECT_EQ(ReadNumber(archive, &at), 1u);  // one coder
  const uint8_t flags = static_cast<uint8_t>(archive.at(at++));
  at += flags & 0x0F;                                                     // method id
  if (flags & 0x20) at += static_cast<size_t>(ReadNumber(archive, &at));  // properties
  expect(0x0C);                                                           // coder unpack sizes
  const size_t number_at = at;
  ReadNumber(archive, &at);
  std::string nine(9, '\xFF');
  for (int i = 0; i < 8; ++i) nine[1 + i] = static_cast<char>(unpacked >> (8 * i));
  archive.replace(number_at, at - number_at, nine);

  const uint64_t header_size = archive.size() - header;
  const uint32_t header_crc =
      crc32(0, reinterpret_cast<const Bytef*>(archive.data() + header), header_size);
  std::memcpy(&archive[20], &header_size, 8);
  std::memcpy(&archive[28], &header_crc, 4);
  const uint32_t start_crc = crc32(0, reinterpret_cast<const Bytef*>(archive.data() + 12), 20);
  std::memcpy(&archive[8], &start_crc, 4);
  return archive;
}

TEST(SevenZipExtract, BlocksDeclaredLargerThanTheirDataAreRefusedUnallocated) {
  const std::string plain = ReadHost("7z/plainheader.7z");
  {
    // The rewriting itself keeps a sound archive sound.
    Scratch scratch;
    const std::string same = WithDeclaredBlockSize(plain, 1000);
    ASSERT_EQ(Extract(same, scratch.Path(u"same")), 0);
    EXPECT_EQ(ReadWindows(scratch.Path(u"same\\small.txt")),
              ReadHost("7z/content/plainheader/small.txt"));
  }
  // Far more than a few hundred packed bytes can hold, within and beyond the
  // fixed cap; and more than a 32-bit process could address.
  for (const uint64_t declared : {uint64_t{200} << 20, uint64_t{4} << 30, uint64_t{1} << 40}) {
    SCOPED_TRACE(declared);
    Scratch scratch;
    const std::string archive = WithDeclaredBlockSize(plain, declared);
    for (const bool memory : {false, true}) {
      int32_t result = -1;
      const std::string log = LoggedWhile(scratch, [&] {
        Extractor x;
        result = memory ? x->ExtractToMemory(archive.data(), static_cast<uint32_t>(archive.size()))
                        : x->ExtractToDir(archive.data(), static_cast<uint32_t>(archive.size()),
                                          scratch.Path(u"dest"));
        if (memory) {
          EXPECT_TRUE(x->memory_tree().empty());
        }
      });
      EXPECT_EQ(result, 0);
      EXPECT_NE(log.find("7z block too large: " + std::to_string(declared) + " bytes"),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("7z item damaged: small.txt"), std::string::npos) << log;
      EXPECT_FALSE(platform::FileExists(scratch.Path(u"dest\\small.txt")));
    }
  }
}

TEST(SevenZipExtract, FilesInUseAreReplacedAtRestart) {
  const std::string archive = ReadHost("7z/solid.7z");
  // Held without write sharing but movable (as a running program is): moved
  // aside and deleted at the next start. Held so that it cannot be moved
  // either: a twin takes its place at the next start. Both modes follow the
  // same rules.
  for (const bool memory : {false, true})
    for (const uint32_t share : {File::kShareRead | File::kShareDelete, File::kShareRead}) {
      SCOPED_TRACE(std::string(memory ? "through memory, share " : "to disk, share ") +
                   std::to_string(share));
      Scratch scratch;
      const std::u16string dest = scratch.Path(u"dest");
      ASSERT_TRUE(platform::MakeDirectories(dest));
      const std::u16string target = scratch.WriteFile(u"dest\\top.txt", "old");
      File held;
      ASSERT_EQ(held.Open(target, File::Access::Read, File::Disposition::OpenExisting, share), 0);
      ASSERT_EQ(File().Open(target, File::Access::Write, File::Disposition::CreateAlways),
                platform::kErrorSharingViolation);

      if (memory) {
        Extractor x;
        ASSERT_EQ(x->ExtractToMemory(archive.data(), static_cast<uint32_t>(archive.size())), 0);
        ASSERT_EQ(x->ExtractMemoryFiles(dest), 0);
      } else {
        ASSERT_EQ(Extract(archive, dest), 0);
      }
      EXPECT_EQ(ReadWindows(dest + u"\\install_res\\a\\b\\deep.txt"), "two levels down\n");
      std::vector<std::u16string> asides;
      for (const auto& e : platform::ListDirectory(dest))
        if (e.name.starts_with(u"top.txt_d_")) asides.push_back(e.name);

      if (share & File::kShareDelete) {
        ASSERT_EQ(asides.size(), 1u);
        held.Close();
        EXPECT_EQ(ReadWindows(dest + u"\\" + asides[0]), "old");
        EXPECT_EQ(ReadWindows(target), "top level file\n");
        EXPECT_FALSE(platform::FileExists(target + u"0"));
        EXPECT_EQ(PendingTargetOf(u"\\" + asides[0]), std::u16string());  // a deletion
      } else {
        EXPECT_TRUE(asides.empty());
        held.Close();
        EXPECT_EQ(ReadWindows(target), "old");
        EXPECT_EQ(ReadWindows(target + u"0"), "top level file\n");
        auto pending = PendingTargetOf(u"\\top.txt0");
        ASSERT_TRUE(pending);
        EXPECT_TRUE(EndsWithIgnoreCase(*pending, u"\\dest\\top.txt"));
      }
    }
}

TEST(SevenZipExtract, InStreamReadsAndSeeksLikeTheHandlerExpects) {
  const char data[] = "0123456789";
  CZibInStream* in = new CZibInStream(data, 10);
  char buffer[8];
  uint32_t got = 0;
  EXPECT_EQ(in->Read(buffer, 4, &got), kZibOk);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  uint64_t position = 0;
  EXPECT_EQ(in->Seek(-2, 2, &position), kZibOk);
  EXPECT_EQ(position, 8u);
  EXPECT_EQ(in->Read(buffer, 8, &got), kZibOk);
  EXPECT_EQ(got, 2u);                              // only what is left
  EXPECT_EQ(in->Read(buffer, 1, &got), kZibFail);  // at the end
  EXPECT_EQ(in->Seek(-3, 1, &position), kZibOk);
  EXPECT_EQ(position, 7u);
  EXPECT_EQ(in->Seek(0x100000005ll, 0, &position), kZibOk);  // low 32 bits kept
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(in->Seek(0, 3, &position), kZibInvalidFunction);
  EXPECT_EQ(in->Release(), 0u);
}

}  // namespace
}  // namespace app
