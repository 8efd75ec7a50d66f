#include "common/file_version_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/pe_image.h"
#include "base/text.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace cf {
namespace {

using Bytes = std::vector<uint8_t>;

class FileVersionInfoTest : public ::testing::Test {
 protected:
  // A fixture copied into the scratch folder; its Windows path.
  std::u16string Fixture(const std::string& name) const {
    return scratch_.CopyIn(testsupport::FixturePath("pe/" + name), text::FromAscii(name));
  }

  testsupport::Scratch scratch_;
};

TEST_F(FileVersionInfoTest, ReadsEveryStandardStringAndTheFixedInfo) {
  using Getter = std::u16string (FileVersionInfo::*)() const;
  const std::pair<Getter, std::u16string_view> strings[] = {
      {&FileVersionInfo::GetCompanyName, u"Halvane Test Co."},
      {&FileVersionInfo::GetCompanyShortName, u"Halvane"},
      {&FileVersionInfo::GetProductName, u"Vorel Fixture"},
      {&FileVersionInfo::GetProductShortName, u"Vorel"},
      {&FileVersionInfo::GetInternalName, u"ver_plain"},
      {&FileVersionInfo::GetProductVersion, u"5.6.7.8"},
      {&FileVersionInfo::GetPrivateBuild, u"private-17"},
      {&FileVersionInfo::GetSpecialBuild, u"special-23"},
      {&FileVersionInfo::GetComments, u"comment text"},
      {&FileVersionInfo::GetOriginalFilename, u"ver_plain.exe"},
      {&FileVersionInfo::GetFileDescription, u"\u5b89\u88c5\u7a0b\u5e8f test"},
      {&FileVersionInfo::GetFileVersion, u"1.2.3.4"},
      {&FileVersionInfo::GetLegalCopyright, u"(c) Halvane"},
      {&FileVersionInfo::GetLegalTrademarks, u"Vorel(tm)"},
      {&FileVersionInfo::GetLastChange, u"r1234"},
  };
  for (const char* name : {"ver_plain.exe", "ver_plain32.exe"}) {
    SCOPED_TRACE(name);
    const FileVersionInfoPtr info = CreateFileVersionInfo(Fixture(name));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->language(), 0x0804);
    EXPECT_EQ(info->code_page(), 1200);
    for (const auto& [get, expected] : strings) {
      EXPECT_EQ(text::ToUtf8(((*info).*get)()), text::ToUtf8(expected));
    }
    EXPECT_TRUE(info->IsOfficialBuild());
    EXPECT_EQ(info->QueryString(u"companyNAME"), u"Halvane Test Co.");
    std::u16string value;
    EXPECT_FALSE(info->GetStringValue(u"NoSuchValue", value));
    EXPECT_EQ(info->QueryString(u"NoSuchValue"), u"");

    const FixedFileInfo* fixed = info->GetFixedInfo();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->signature, kFixedFileInfoSignature);
    EXPECT_EQ(fixed->struc_version, 0x00010000u);
    EXPECT_EQ(fixed->file_version_ms, 0x00010002u);
    EXPECT_EQ(fixed->file_version_ls, 0x00030004u);
    EXPECT_EQ(fixed->product_version_ms, 0x00050006u);
    EXPECT_EQ(fixed->product_version_ls, 0x00070008u);
    EXPECT_EQ(fixed->file_flags_mask, 0x3Fu);
    EXPECT_EQ(fixed->file_flags, 0x2u);
    EXPECT_EQ(fixed->file_os, 0x40004u);
    EXPECT_EQ(fixed->file_type, 1u);
    EXPECT_EQ(fixed->file_subtype, 0u);
  }
}

TEST_F(FileVersionInfoTest, StringTableUnderCodePage1252IsFound) {
  const FileVersionInfoPtr info = CreateFileVersionInfo(Fixture("ver_cp1252.exe"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->language(), 0x0409);
  EXPECT_EQ(info->code_page(), 0x04b0);
  EXPECT_EQ(info->GetCompanyName(), u"Western Tables Ltd");
  EXPECT_EQ(info->GetProductName(), u"Codepage Fixture");
}

// The translation's own table is missing; the UI language with the file's code
// page comes before the file's language with 1252, which comes before the UI
// language with 1252.
TEST_F(FileVersionInfoTest, FallbackTablesAreTriedInOrder) {
  const uint16_t ui = platform::UserDefaultUILanguage();
  if (ui != 0x0804 && ui != 0x0409)
    GTEST_SKIP() << "the fixture has no tables for UI language " << ui;
  const FileVersionInfoPtr info = CreateFileVersionInfo(Fixture("ver_uilang.exe"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetFileDescription(), u"ui language, file code page");
  EXPECT_EQ(info->GetComments(), u"file language, 1252");
  EXPECT_EQ(info->GetLegalTrademarks(), u"ui language, 1252");
  EXPECT_EQ(info->GetCompanyName(), u"");
}

TEST_F(FileVersionInfoTest, OfficialBuildOnlyForOne) {
  struct Case {
    const char* file;
    bool present;  // GetStringValue finds "Official Build"
    bool official;
  };
  const Case cases[] = {
      {"ver_plain.exe", true, true},        // "1"
      {"ver_unofficial.exe", true, false},  // "0"
      {"ver_cp1252.exe", true, false},      // ""
      {"ver_uilang.exe", false, false},     // missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const FileVersionInfoPtr info = CreateFileVersionInfo(Fixture(c.file));
    ASSERT_TRUE(info);
    std::u16string value;
    EXPECT_EQ(info->GetStringValue(u"Official Build", value), c.present);
    EXPECT_EQ(info->IsOfficialBuild(), c.official);
  }
}

TEST_F(FileVersionInfoTest, NoObjectWithoutVersionResourceOrTranslation) {
  std::ifstream in(testsupport::FixturePath("pe/ver_plain.exe"), std::ios::binary);
  const std::string plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Cut inside the version block, just after its key.
  const size_t key = plain.find(std::string("V\0S\0_\0V\0E\0R", 11));
  ASSERT_NE(key, std::string::npos);
  const std::u16string paths[] = {
      Fixture("ver_notrans.exe"),
      Fixture("ver_none.exe"),
      scratch_.Path(u"missing.exe"),
      scratch_.WriteFile(u"text.exe", "MZ but nothing else"),
      scratch_.WriteFile(u"cut.exe", plain.substr(0, key + 40)),
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(text::ToUtf8(path));
    EXPECT_FALSE(CreateFileVersionInfo(path));
  }
}

TEST_F(FileVersionInfoTest, ReadsFileVersionNumbers) {
  struct Case {
    std::u16string path;
    bool ok;
    uint32_t high, low;
  };
  const Case cases[] = {
      {Fixture("ver_plain.exe"), true, 0x00010002, 0x00030004},
      {Fixture("ver_plain32.exe"), true, 0x00010002, 0x00030004},
      // The fixed block is enough: no translation is needed here.
      {Fixture("ver_notrans.exe"), true, 0x00030001, 0x00040001},
      {Fixture("ver_none.exe"), false, 0, 0},
      {scratch_.Path(u"missing.exe"), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.path));
    uint32_t high = 0, low = 0;
    ASSERT_EQ(ReadFileVersionNumbers(c.path, high, low), c.ok);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(low, c.low);
  }
}

// The block parser itself, on the block of a real file and damaged copies.

Bytes PlainBlock() {
  std::ifstream in(testsupport::FixturePath("pe/ver_plain.exe"), std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::span<const uint8_t> block;
  EXPECT_EQ(pe::FindVersionResource(file, block), pe::Error::kNone);
  return Bytes(block.begin(), block.end());
}

// Offset of the node whose key is `key` (the header sits just before it).
size_t NodeOffset(const Bytes& block, std::u16string_view key) {
  Bytes pattern;
  for (char16_t c : key) {
    pattern.push_back(c & 0xFF);
    pattern.push_back(c >> 8);
  }
  const auto at = std::search(block.begin(), block.end(), pattern.begin(), pattern.end());
  EXPECT_NE(at, block.end());
  return static_cast<size_t>(at - block.begin()) - 6;
}

void SetWord(Bytes& block, size_t at, uint16_t v) {
  block[at] = v & 0xFF;
  block[at + 1] = v >> 8;
}

constexpr std::u16string_view kCompanyPath = u"\\StringFileInfo\\080404b0\\CompanyName";
constexpr std::u16string_view kTranslationPath = u"\\VarFileInfo\\Translation";

TEST(VersionBlockTest, LooksUpPathsIgnoringCase) {
  const Bytes block = PlainBlock();
  EXPECT_EQ(QueryVersionText(block, kCompanyPath), u"Halvane Test Co.");
  EXPECT_EQ(QueryVersionText(block, u"\\stringfileinfo\\080404B0\\COMPANYNAME"),
            u"Halvane Test Co.");
  EXPECT_EQ(QueryVersionText(block, u"\\StringFileInfo\\040904b0\\CompanyName"), std::nullopt);
  EXPECT_EQ(QueryVersionText(block, u"\\StringFileInfo\\080404b0\\Company"), std::nullopt);
  const auto translation = QueryVersionValue(block, kTranslationPath);
  ASSERT_TRUE(translation);
  EXPECT_EQ(Bytes(translation->begin(), translation->end()), (Bytes{0x04, 0x08, 0xB0, 0x04}));
  const auto fixed = ReadFixedFileInfo(block);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->file_version_ms, 0x00010002u);
}

// GetFileVersionInfo hands out more than the resource; only wLength counts.
TEST(VersionBlockTest, ReadsOnlyWithinWLength) {
  Bytes block = PlainBlock();
  const Bytes original = block;
  block.insert(block.end(), original.begin(), original.end());
  EXPECT_EQ(QueryVersionText(block, kCompanyPath), u"Halvane Test Co.");

  // Shorten the root so that VarFileInfo lies beyond it: still in the buffer,
  // no longer in the block.
  block = original;
  SetWord(block, 0, static_cast<uint16_t>(NodeOffset(block, u"VarFileInfo")));
  EXPECT_EQ(QueryVersionText(block, kCompanyPath), u"Halvane Test Co.");
  EXPECT_EQ(QueryVersionValue(block, kTranslationPath), std::nullopt);
}

TEST(VersionBlockTest, DamagedNodesFindNothing) {
  const Bytes original = PlainBlock();
  const size_t strings = NodeOffset(original, u"StringFileInfo");
  const size_t company = NodeOffset(original, u"CompanyName");
  struct Case {
    const char* what;
    size_t at;
    uint16_t length;
  };
  const Case cases[] = {
      {"child of length 0", strings, 0},
      {"child shorter than its header", strings, 4},
      {"child longer than its parent", strings, 0xFFF0},
      {"key without its NUL", company, 6 + 2 * 4},
      {"root longer than the buffer", 0, static_cast<uint16_t>(original.size() + 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes block = original;
    SetWord(block, c.at, c.length);
    EXPECT_EQ(QueryVersionText(block, kCompanyPath), std::nullopt);
  }
}

// Every prefix and every byte set to a damaging value: lookups stay inside
// the block (the sanitizers watch) and never loop.
TEST(VersionBlockTest, AnyTruncationOrDamagedByteIsSafe) {
  const Bytes original = PlainBlock();
  const std::u16string_view paths[] = {u"\\", kTranslationPath, kCompanyPath,
                                       u"\\StringFileInfo\\080404b0\\LastChange"};
  auto query_all = [&](const Bytes& block) {
    for (auto path : paths) {
      QueryVersionText(block, path);
      if (auto value = QueryVersionValue(block, path)) {
        ASSERT_GE(value->data(), block.data());
        ASSERT_LE(value->data() + value->size(), block.data() + block.size());
      }
    }
    ReadFixedFileInfo(block);
  };
  for (size_t length = 0; length < original.size(); ++length) {
    const Bytes prefix(original.begin(), original.begin() + length);
    query_all(prefix);
    EXPECT_EQ(QueryVersionText(prefix, kCompanyPath), std::nullopt) << length;
  }
  for (size_t at = 0; at < original.size(); ++at) {
    for (uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
      Bytes block = original;
      block[at] = value;
      query_all(block);
    }
  }
}

}  // namespace
}  // namespace cf
