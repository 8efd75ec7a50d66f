#include "app/packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/pe_image.h"
#include "pack/packet_writer.h"
#include "platform/errors.h"
#include "platform/mapped_file.h"
#include "support/scratch.h"

namespace app {
namespace {

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Fixture(const std::string& name) { return ReadHost(testsupport::FixturePath(name)); }

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);  // both targets are little-endian
  return v;
}

void SetU32(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

uint32_t StampOffset(const std::string& exe) {
  cf::pe::Image image;
  EXPECT_EQ(image.Parse(cf::pe::AsBytes(exe)), cf::pe::Error::kNone);
  return image.time_date_stamp_offset();
}

std::string Pack(const std::string& exe, const std::vector<std::string_view>& entries,
                 bool marker) {
  std::string out;
  const PackResult r = PackImage(exe, entries, marker, out);
  EXPECT_EQ(r.error, "");
  return out;
}

std::string_view View(const PacketEntry& e) {
  return {reinterpret_cast<const char*>(e.data), e.size};
}

// Locates the packet of `file` and returns entry `index`, or nullopt.
std::optional<std::string> Entry(const std::string& file, uint32_t index) {
  ImageView view{cf::pe::AsBytes(file)};
  if (!LocatePacket(view)) return std::nullopt;
  const PacketEntry e = GetPacketEntry(view, index);
  EXPECT_EQ(e.data == nullptr, view.packet_missing);
  if (!e.data) return std::nullopt;
  return std::string(View(e));
}

// Real images from the mingw toolchain, packed with a real 7z archive and a
// second entry, with and without the marker: the packet is found and both
// entries come back; the result stays a PE image, ends on an 8-byte boundary,
// and carries the packet offset in its header.
TEST(Packet, PackedImagesReadBack) {
  const std::string archive = Fixture("packet/install_res.7z");
  ASSERT_EQ(archive.substr(0, 6), std::string("7z\xBC\xAF\x27\x1C", 6));
  for (const char* name : {"pe/ver_plain.exe", "pe/ver_plain32.exe"}) {
    for (const bool marker : {false, true}) {
      SCOPED_TRACE(std::string(name) + (marker ? " with marker" : ""));
      const std::string exe = Fixture(name);
      std::string packed;
      const PackResult r = PackImage(exe, {archive, "second"}, marker, packed);
      ASSERT_EQ(r.error, "");
      EXPECT_EQ(packed.size() % 8, 0u);
      EXPECT_EQ(U32At(packed, StampOffset(exe)), r.packet_offset);
      EXPECT_EQ(packed.substr(r.packet_offset, 4), "zzd.");
      EXPECT_EQ(packed.find(std::string(kPacketMarker)) != std::string::npos, marker);
      cf::pe::Image image;
      EXPECT_EQ(image.Parse(cf::pe::AsBytes(packed)), cf::pe::Error::kNone);

      ImageView view{cf::pe::AsBytes(packed)};
      ASSERT_TRUE(LocatePacket(view));
      EXPECT_EQ(view.packet_pos, r.packet_offset + 4);
      EXPECT_EQ(PacketEntryCount(view), 2);
      EXPECT_EQ(View(GetPacketEntry(view, 0)), archive);
      EXPECT_EQ(View(GetPacketEntry(view, 1)), "second");
      EXPECT_FALSE(view.packet_missing);
      EXPECT_EQ(GetPacketEntry(view, 2).data, nullptr);  // index beyond the count
      EXPECT_TRUE(view.packet_missing);

      // Packing the packed image again replaces the old packet.
      const std::string again = Pack(packed, {"new"}, marker);
      EXPECT_EQ(Entry(again, 0), "new");
      EXPECT_LT(again.size(), packed.size());
    }
  }
}

TEST(Packet, MarkerFallback) {
  const std::string exe = Fixture("pe/ver_plain.exe");
  const uint32_t stamp = StampOffset(exe);

  // A wrong header offset with a correct marker record is still accepted.
  std::string with_marker = Pack(exe, {"data"}, true);
  const uint32_t offset = U32At(with_marker, stamp);
  for (const uint32_t wrong : {0u, offset + 1, 0xFFFFFFF0u, 0x5F000000u}) {
    std::string file = with_marker;
    SetU32(file, stamp, wrong);
    EXPECT_EQ(Entry(file, 0), "data") << wrong;
  }

  // Without the marker a wrong header offset means no packet.
  std::string plain = Pack(exe, {"data"}, false);
  SetU32(plain, stamp, offset + 1);
  ImageView view{cf::pe::AsBytes(plain)};
  EXPECT_FALSE(LocatePacket(view));
  EXPECT_EQ(GetPacketEntry(view, 0).data, nullptr);
  EXPECT_TRUE(view.packet_missing);

  // A marker whose offset does not lead to the magic is rejected.
  const size_t record = with_marker.find(std::string(kPacketMarker));
  ASSERT_NE(record, std::string::npos);
  for (const uint32_t bad : {0u, offset + 1, static_cast<uint32_t>(with_marker.size() - 2)}) {
    std::string file = with_marker;
    SetU32(file, stamp, 0);
    SetU32(file, record + 39, bad);
    EXPECT_EQ(Entry(file, 0), std::nullopt) << bad;
  }
}

// An unpacked image smaller than the scan window, and records cut off by the
// end of the file: nothing is found and nothing is read past the end (the
// sanitizers of the Linux build watch the reads).
TEST(Packet, NoPacketFound) {
  const std::string exe = Fixture("pe/ver_plain.exe");
  ASSERT_LT(exe.size(), kPacketMarkerScanBytes);
  ImageView view{cf::pe::AsBytes(exe)};
  EXPECT_FALSE(LocatePacket(view));

  const std::string marker(kPacketMarker);
  for (size_t cut = 0; cut <= 5; ++cut) {
    // The marker, its NUL and part of the offset at the very end of a heap
    // buffer of exactly that size.
    std::string tail = "zzd." + std::string(8, '\0') + marker + std::string(1, '\0') +
                       std::string("\x00\x00\x00\x00", 4);
    tail.resize(tail.size() - cut);
    const std::vector<uint8_t> bytes(tail.begin(), tail.end());
    ImageView v{bytes};
    EXPECT_FALSE(LocatePacket(v)) << cut;
  }

  for (const std::string& junk :
       {std::string(), std::string("zz"), std::string("zzd."), std::string(200000, 'x')}) {
    const std::vector<uint8_t> bytes(junk.begin(), junk.end());
    ImageView v{bytes};
    EXPECT_FALSE(LocatePacket(v));
  }
}

// Entries that run past the end of the file, counts that promise more than
// the file holds, and a flipped byte: the lookup fails and reads nothing
// outside the file.
TEST(Packet, DamagedEntriesAreRejected) {
  const std::string exe = Fixture("pe/ver_plain.exe");
  const std::string archive = Fixture("packet/install_res.7z");
  const std::string packed = Pack(exe, {archive, "tail"}, false);
  const uint32_t offset = U32At(packed, StampOffset(exe));
  const size_t first = offset + 6;                   // size field of entry 0
  const size_t second = first + 8 + archive.size();  // size field of entry 1

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    uint32_t index;
  };
  const Case cases[] = {
      {"entry 0 past the end", first, 0xFFFFFFF0u, 0},
      {"entry 0 one byte too long", first, static_cast<uint32_t>(packed.size() - first - 8 + 1), 0},
      {"entry 0 skips past the end", first, 0x7FFFFFFFu, 1},
      {"entry 1 past the end", second, 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    std::string file = packed;
    SetU32(file, c.at, c.value);
    // Exact-size heap copy so any read beyond the end is caught.
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    ImageView view{bytes};
    ASSERT_TRUE(LocatePacket(view)) << c.what;
    EXPECT_EQ(GetPacketEntry(view, c.index).data, nullptr) << c.what;
    EXPECT_TRUE(view.packet_missing) << c.what;
  }

  // A file cut inside the entries, and one cut right after the magic.
  for (const size_t keep : {second + 3, size_t{offset} + 5}) {
    const std::vector<uint8_t> bytes(packed.begin(), packed.begin() + keep);
    ImageView view{bytes};
    ASSERT_TRUE(LocatePacket(view));
    EXPECT_EQ(GetPacketEntry(view, 0).data == nullptr, keep == offset + 5u);
    EXPECT_EQ(GetPacketEntry(view, 1).data, nullptr);
  }

  // One flipped byte inside the archive fails the CRC of that entry only;
  // so does a flipped stored CRC.
  for (const size_t at : {first + 8 + archive.size() / 2, first + 4}) {
    std::string file = packed;
    file[at] ^= 0x01;
    EXPECT_EQ(Entry(file, 0), std::nullopt);
    EXPECT_EQ(Entry(file, 1), "tail");
  }
}

TEST(Packet, PackerRefusals) {
  std::string out;
  EXPECT_NE(PackImage("just some text, not an executable", {"x"}, false, out).error, "");
  EXPECT_NE(PackImage("", {"x"}, false, out).error, "");

  const std::string exe = Fixture("pe/ver_plain.exe");
  cf::pe::Image image;
  ASSERT_EQ(image.Parse(cf::pe::AsBytes(exe)), cf::pe::Error::kNone);
  ASSERT_NE(image.certificate_entry_offset(), 0u);

  // A signed image: its signature would not cover the packet.
  std::string signed_exe = exe + std::string(16, '\0');
  SetU32(signed_exe, image.certificate_entry_offset(), static_cast<uint32_t>(exe.size()));
  SetU32(signed_exe, image.certificate_entry_offset() + 4, 16);
  EXPECT_NE(PackImage(signed_exe, {"x"}, false, out).error, "");

  // Unknown data after the sections is not dropped.
  EXPECT_NE(PackImage(exe + "symbols", {"x"}, false, out).error, "");

  // An empty packet is still a packet.
  const std::string empty = Pack(exe, {}, false);
  ImageView view{cf::pe::AsBytes(empty)};
  ASSERT_TRUE(LocatePacket(view));
  EXPECT_EQ(PacketEntryCount(view), 0);
  EXPECT_EQ(GetPacketEntry(view, 0).data, nullptr);
}

// The own executable is read through a read-only mapping of the file.
TEST(Packet, MappedFile) {
  testsupport::Scratch scratch;
  const std::string packed = Pack(Fixture("pe/ver_plain32.exe"), {"mapped"}, true);
  const std::u16string path = scratch.WriteFile(u"setup.exe", packed);

  platform::MappedFile file;
  ASSERT_EQ(file.Open(path), 0);
  ASSERT_EQ(file.size(), packed.size());
  EXPECT_EQ(std::memcmp(file.bytes().data(), packed.data(), packed.size()), 0);
  ImageView view{file.bytes()};
  ASSERT_TRUE(LocatePacket(view));
  EXPECT_EQ(View(GetPacketEntry(view, 0)), "mapped");
  file.Close();
  EXPECT_FALSE(file.IsOpen());

  EXPECT_EQ(file.Open(scratch.Path(u"missing.exe")), platform::kErrorFileNotFound);
  EXPECT_EQ(file.failed_stage(), platform::MappedFile::Stage::kOpen);
  EXPECT_NE(file.Open(scratch.WriteFile(u"empty.exe", "")), 0);
  EXPECT_EQ(file.failed_stage(), platform::MappedFile::Stage::kCreateMapping);
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace
}  // namespace app
