#include "base/pe_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace cf::pe {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(testsupport::FixturePath("pe/" + name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Where the parts of a fixture with one resource (the version block) lie,
// found by walking the first entry of each level by hand.
struct Layout {
  size_t nt = 0;           // NT header ("PE\0\0")
  size_t optional = 0;     // optional header
  size_t headers_end = 0;  // end of the section table
  size_t tree = 0;         // resource directory root
  size_t type_entry = 0;   // entry of the root directory
  size_t name_entry = 0;
  size_t language_entry = 0;
  size_t data_entry = 0;  // IMAGE_RESOURCE_DATA_ENTRY
  size_t data = 0;        // the resource's bytes
  size_t data_size = 0;
};

Layout Locate(const Bytes& file) {
  Image image;
  EXPECT_EQ(image.Parse(file), Error::kNone);
  Layout l;
  l.nt = image.nt_header_offset();
  l.optional = l.nt + 24;
  l.headers_end = l.optional + image.size_of_optional_header() + 40 * image.sections().size();
  l.tree = *image.RvaToOffset(image.resource_directory().address, 16);
  l.type_entry = l.tree + 16;
  l.name_entry = l.tree + (Get32(file, l.type_entry + 4) & 0x7FFFFFFF) + 16;
  l.language_entry = l.tree + (Get32(file, l.name_entry + 4) & 0x7FFFFFFF) + 16;
  l.data_entry = l.tree + Get32(file, l.language_entry + 4);
  l.data_size = Get32(file, l.data_entry + 4);
  l.data = *image.RvaToOffset(Get32(file, l.data_entry), static_cast<uint32_t>(l.data_size));
  return l;
}

TEST(PeImageTest, ReadsHeadersOfPe32AndPe32Plus) {
  struct Case {
    const char* file;
    uint16_t machine;
    uint16_t magic;
    size_t optional_fixed;  // optional header before its data directories
  };
  const Case cases[] = {
      {"ver_plain.exe", kMachineAmd64, kMagicPe32Plus, 112},
      {"ver_plain32.exe", kMachineI386, kMagicPe32, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes file = ReadFixture(c.file);
    Image image;
    ASSERT_EQ(image.Parse(file), Error::kNone);
    EXPECT_EQ(image.machine(), c.machine);
    EXPECT_EQ(image.magic(), c.magic);
    EXPECT_EQ(image.time_date_stamp(), 0u);  // linked with --no-insert-timestamp
    EXPECT_EQ(image.time_date_stamp_offset(), image.nt_header_offset() + 8);

    const Section* rsrc = nullptr;
    for (const Section& s : image.sections()) {
      if (s.name == ".rsrc") rsrc = &s;
    }
    ASSERT_NE(rsrc, nullptr);
    EXPECT_EQ(image.resource_directory().address, rsrc->virtual_address);
    EXPECT_EQ(image.RvaToOffset(rsrc->virtual_address, rsrc->raw_size), rsrc->raw_offset);
    EXPECT_EQ(image.RvaToOffset(rsrc->virtual_address, rsrc->raw_size + 1), std::nullopt);

    EXPECT_EQ(image.certificate_table().address, 0u);
    EXPECT_EQ(image.certificate_table().size, 0u);
    EXPECT_EQ(image.certificate_entry_offset(),
              image.nt_header_offset() + 24 + c.optional_fixed + 4 * 8);

    // The exposed offsets are where the fields live: written there, they read back.
    Put32(file, image.time_date_stamp_offset(), 0x12345678);
    Put32(file, image.certificate_entry_offset(), 0x2000);
    Put32(file, image.certificate_entry_offset() + 4, 0x310);
    ASSERT_EQ(image.Parse(file), Error::kNone);
    EXPECT_EQ(image.time_date_stamp(), 0x12345678u);
    EXPECT_EQ(image.certificate_table().address, 0x2000u);
    EXPECT_EQ(image.certificate_table().size, 0x310u);
  }
}

TEST(PeImageTest, FindsResourcesByTypeNameAndLanguage) {
  const Bytes plain = ReadFixture("ver_plain.exe");
  std::span<const uint8_t> block;
  ASSERT_EQ(FindVersionResource(plain, block), Error::kNone);
  ASSERT_GE(block.size(), 6 + 32u);
  EXPECT_EQ(block[0] | (block[1] << 8), static_cast<int>(block.size()));  // wLength
  const std::u16string_view key(u"VS_VERSION_INFO");
  for (size_t i = 0; i < key.size(); ++i) EXPECT_EQ(block[6 + 2 * i], key[i]);

  const Bytes none = ReadFixture("ver_none.exe");
  EXPECT_EQ(FindVersionResource(none, block), Error::kResourceNotFound);
  Image image;
  ASSERT_EQ(image.Parse(none), Error::kNone);
  std::span<const uint8_t> data;
  ASSERT_EQ(image.FindResource(kResourceTypeRcData, 100, std::nullopt, data), Error::kNone);
  EXPECT_EQ(std::string(data.begin(), data.end()), "hello");
  ASSERT_EQ(image.FindResource(kResourceTypeRcData, 100, 0x0409, data), Error::kNone);
  EXPECT_EQ(std::string(data.begin(), data.end()), "hello");
  EXPECT_EQ(image.FindResource(kResourceTypeRcData, 100, 0x0804, data), Error::kResourceNotFound);
  EXPECT_EQ(image.FindResource(kResourceTypeRcData, 101, std::nullopt, data),
            Error::kResourceNotFound);
  EXPECT_TRUE(data.empty());

  // Types given by name, as the window tables and images are stored.
  const Bytes named = ReadFixture("res_named.exe");
  ASSERT_EQ(image.Parse(named), Error::kNone);
  ASSERT_EQ(image.FindResource(u"png", 100, std::nullopt, data), Error::kNone);
  EXPECT_EQ(std::string(data.begin(), data.end()), "built-in png");
  EXPECT_EQ(image.FindResource(u"PNG", 10002, std::nullopt, data), Error::kResourceNotFound);
  EXPECT_EQ(image.FindResource(u"PN", 100, std::nullopt, data), Error::kResourceNotFound);
  EXPECT_EQ(image.FindResource(u"XML", 10002, std::nullopt, data), Error::kNone);
}

TEST(PeImageTest, VersionResourceWithoutIdOneFallsBackToTheFirst) {
  Bytes file = ReadFixture("ver_plain.exe");
  const Layout l = Locate(file);
  std::span<const uint8_t> expected;
  ASSERT_EQ(FindVersionResource(file, expected), Error::kNone);
  const Bytes expected_bytes(expected.begin(), expected.end());

  Put32(file, l.name_entry, 2);
  Image image;
  ASSERT_EQ(image.Parse(file), Error::kNone);
  std::span<const uint8_t> block;
  EXPECT_EQ(image.FindResource(kResourceTypeVersion, 1, std::nullopt, block),
            Error::kResourceNotFound);
  ASSERT_EQ(FindVersionResource(file, block), Error::kNone);
  EXPECT_EQ(Bytes(block.begin(), block.end()), expected_bytes);
}

// Every prefix of the file, each in a buffer of its exact size so that the
// sanitizers catch a read past the end: the headers fail until the section
// table is whole, the version block until its last byte is there.
TEST(PeImageTest, TruncatedFilesFailUntilTheirPartsAreWhole) {
  for (const char* name : {"ver_plain.exe", "ver_plain32.exe"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFixture(name);
    const Layout l = Locate(file);
    ASSERT_GT(l.data, l.data_entry);
    for (size_t length = 0; length <= file.size(); ++length) {
      const Bytes prefix(file.begin(), file.begin() + length);
      Image image;
      const Error parsed = image.Parse(prefix);
      std::span<const uint8_t> block;
      const Error found = FindVersionResource(prefix, block);
      if (length < l.headers_end) {
        ASSERT_NE(parsed, Error::kNone) << length;
      } else {
        ASSERT_EQ(parsed, Error::kNone) << length;
      }
      if (length < l.data + l.data_size) {
        ASSERT_NE(found, Error::kNone) << length;
      } else {
        ASSERT_EQ(found, Error::kNone) << length;
        ASSERT_EQ(block.size(), l.data_size);
      }
    }
  }
}

TEST(PeImageTest, DamagedHeadersAndResourceTreesGiveErrors) {
  const Bytes original = ReadFixture("ver_plain.exe");
  const Layout l = Locate(original);
  const uint32_t size = static_cast<uint32_t>(original.size());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    Error parse;  // from Image::Parse
    Error find;   // from FindVersionResource
  };
  const Case cases[] = {
      {"no MZ", [](Bytes& b) { b[1] = 'X'; }, Error::kNotMz, Error::kNotMz},
      {"e_lfanew at the end", [&](Bytes& b) { Put32(b, 0x3C, size - 2); },
       Error::kBadNtHeaderOffset, Error::kBadNtHeaderOffset},
      {"e_lfanew past the end", [&](Bytes& b) { Put32(b, 0x3C, size); }, Error::kBadNtHeaderOffset,
       Error::kBadNtHeaderOffset},
      {"e_lfanew huge", [](Bytes& b) { Put32(b, 0x3C, 0xFFFFFFFE); }, Error::kBadNtHeaderOffset,
       Error::kBadNtHeaderOffset},
      {"no PE signature", [&](Bytes& b) { b[l.nt + 1] = 'X'; }, Error::kNotPe, Error::kNotPe},
      {"optional header larger than the file", [&](Bytes& b) { Put16(b, l.nt + 20, 0xFFFF); },
       Error::kTruncated, Error::kTruncated},
      {"optional header too small for PE32+", [&](Bytes& b) { Put16(b, l.nt + 20, 111); },
       Error::kBadOptionalHeader, Error::kBadOptionalHeader},
      {"no optional header", [&](Bytes& b) { Put16(b, l.nt + 20, 0); }, Error::kBadOptionalHeader,
       Error::kBadOptionalHeader},
      {"unknown magic", [&](Bytes& b) { Put16(b, l.optional, 0x0107); }, Error::kBadOptionalHeader,
       Error::kBadOptionalHeader},
      {"section table past the end", [&](Bytes& b) { Put16(b, l.nt + 6, 0xFFFF); },
       Error::kTruncated, Error::kTruncated},
      {"no sections", [&](Bytes& b) { Put16(b, l.nt + 6, 0); }, Error::kNone, Error::kBadResource},
      // NumberOfRvaAndSizes: too many are cut to what the header holds, too few
      // leave out the resource directory.
      {"directory count huge", [&](Bytes& b) { Put32(b, l.optional + 108, 0xFFFFFFFF); },
       Error::kNone, Error::kNone},
      {"directory count 2", [&](Bytes& b) { Put32(b, l.optional + 108, 2); }, Error::kNone,
       Error::kNoResources},
      {"resource directory outside every section",
       [&](Bytes& b) { Put32(b, l.optional + 112 + 16, 0x7FFF0000); }, Error::kNone,
       Error::kBadResource},
      {"type entry points at the root", [&](Bytes& b) { Put32(b, l.type_entry + 4, 0x80000000); },
       Error::kNone, Error::kBadResource},
      {"name entry points at the root", [&](Bytes& b) { Put32(b, l.name_entry + 4, 0x80000000); },
       Error::kNone, Error::kBadResource},
      {"language entry is a directory",
       [&](Bytes& b) { Put32(b, l.language_entry + 4, 0x80000000); }, Error::kNone,
       Error::kBadResource},
      {"type entry is data", [&](Bytes& b) { Put32(b, l.type_entry + 4, 0); }, Error::kNone,
       Error::kBadResource},
      {"subdirectory past the section", [&](Bytes& b) { Put32(b, l.type_entry + 4, 0xFFFFFFF0); },
       Error::kNone, Error::kBadResource},
      {"entry count past the section", [&](Bytes& b) { Put16(b, l.tree + 14, 0xFFFF); },
       Error::kNone, Error::kBadResource},
      {"data outside every section", [&](Bytes& b) { Put32(b, l.data_entry, 0xFFFFFF00); },
       Error::kNone, Error::kBadResource},
      {"data size past the section", [&](Bytes& b) { Put32(b, l.data_entry + 4, 0xFFFFFFFF); },
       Error::kNone, Error::kBadResource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = original;
    c.damage(file);
    Image image;
    EXPECT_EQ(image.Parse(file), c.parse);
    std::span<const uint8_t> block;
    EXPECT_EQ(FindVersionResource(file, block), c.find);
  }
}

// Any single byte of the headers or the resource tree set to a value that
// changes sizes, offsets or the directory bit: never a crash or a read outside
// the file, and a block found always lies inside it.
TEST(PeImageTest, AnyDamagedByteStaysInsideTheFile) {
  for (const char* name : {"ver_plain.exe", "ver_plain32.exe"}) {
    SCOPED_TRACE(name);
    const Bytes original = ReadFixture(name);
    const Layout l = Locate(original);
    std::vector<size_t> positions;
    for (size_t i = 0; i < l.headers_end; ++i) positions.push_back(i);
    for (size_t i = l.tree; i < l.data_entry + 16; ++i) positions.push_back(i);
    for (size_t at : positions) {
      for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
        Bytes file = original;
        file[at] = value;
        std::span<const uint8_t> block;
        if (FindVersionResource(file, block) == Error::kNone) {
          ASSERT_GE(block.data(), file.data());
          ASSERT_LE(block.data() + block.size(), file.data() + file.size());
        }
      }
    }
  }
}

Bytes ReadPackageFixture(const std::string& name) {
  std::ifstream in(testsupport::FixturePath("package/" + name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PeImageTest, ReadsExportNames) {
  const std::vector<std::string> expected = {"RunPackage", "RunPackageStd"};
  for (const char* name : {"package_x64.dll", "package_x86.dll"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadPackageFixture(name);
    Image image;
    ASSERT_EQ(image.Parse(file), Error::kNone);
    std::vector<std::string> names;
    EXPECT_EQ(image.ExportNames(names), Error::kNone);
    EXPECT_EQ(names, expected);
  }
  const Bytes exe = ReadFixture("ver_plain.exe");
  Image image;
  ASSERT_EQ(image.Parse(exe), Error::kNone);
  std::vector<std::string> names = {"left over"};
  EXPECT_EQ(image.ExportNames(names), Error::kNoExports);
  EXPECT_TRUE(names.empty());
}

TEST(PeImageTest, ReadsImportedLibraries) {
  const Bytes file = ReadPackageFixture("package_dep.dll");
  Image image;
  ASSERT_EQ(image.Parse(file), Error::kNone);
  std::vector<std::string> names;
  EXPECT_EQ(image.ImportedLibraries(names), Error::kNone);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"KERNEL32.dll", "zentrel_dep.dll"}));
  const Bytes exe = ReadFixture("ver_plain.exe");  // linked without any library
  ASSERT_EQ(image.Parse(exe), Error::kNone);
  names = {"left over"};
  EXPECT_EQ(image.ImportedLibraries(names), Error::kNone);
  EXPECT_TRUE(names.empty());
}

// Any byte of the import directory damaged: names are read inside the file
// or not at all.
TEST(PeImageTest, DamagedImportTablesStayInsideTheFile) {
  const Bytes original = ReadPackageFixture("package_dep.dll");
  Image image;
  ASSERT_EQ(image.Parse(original), Error::kNone);
  std::vector<std::string> names;
  ASSERT_EQ(image.ImportedLibraries(names), Error::kNone);
  ASSERT_EQ(names.size(), 2u);
  const size_t directory =
      *image.RvaToOffset(Get32(original, image.nt_header_offset() + 24 + 112 + 8), 60);
  for (size_t at = directory; at < directory + 60; ++at) {
    for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      Bytes file = original;
      file[at] = value;
      Image damaged;
      ASSERT_EQ(damaged.Parse(file), Error::kNone);
      std::vector<std::string> found;
      if (damaged.ImportedLibraries(found) == Error::kNone) {
        for (const std::string& n : found) EXPECT_LE(n.size(), file.size());
      } else {
        EXPECT_TRUE(found.empty());
      }
    }
  }
}

// Any byte of the export directory, its name table or the names damaged:
// names are read inside the file or not at all (the sanitizers watch).
TEST(PeImageTest, DamagedExportTablesStayInsideTheFile) {
  const Bytes original = ReadPackageFixture("package_x64.dll");
  Image image;
  ASSERT_EQ(image.Parse(original), Error::kNone);
  const size_t directory = *image.RvaToOffset(image.export_directory().address, 40);
  const size_t table = *image.RvaToOffset(Get32(original, directory + 32), 8);
  const size_t names = *image.RvaToOffset(Get32(original, table), 1);
  std::vector<size_t> positions;
  for (size_t i = directory; i < directory + 40; ++i) positions.push_back(i);
  for (size_t i = table; i < table + 8; ++i) positions.push_back(i);
  for (size_t i = names; i < names + 25; ++i) positions.push_back(i);
  for (size_t at : positions) {
    for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      Bytes file = original;
      file[at] = value;
      Image damaged;
      ASSERT_EQ(damaged.Parse(file), Error::kNone);
      std::vector<std::string> found;
      if (damaged.ExportNames(found) == Error::kNone) {
        for (const std::string& n : found) EXPECT_LE(n.size(), file.size());
      } else {
        EXPECT_TRUE(found.empty());
      }
    }
  }
  // A name that runs to the end of the file without its NUL.
  Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(names + 4));
  Image truncated;
  if (truncated.Parse(cut) == Error::kNone) {
    std::vector<std::string> found;
    EXPECT_NE(truncated.ExportNames(found), Error::kNone);
  }
}

}  // namespace
}  // namespace cf::pe
