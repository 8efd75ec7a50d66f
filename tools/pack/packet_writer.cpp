#include "pack/packet_writer.h"

#include <algorithm>

#include "app/packet.h"
#include "base/pe_image.h"

namespace app {
namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void SetU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

PackResult Fail(std::string text) {
  PackResult r;
  r.error = std::move(text);
  return r;
}

}  // namespace

PackResult PackImage(std::string_view exe, const std::vector<std::string_view>& entries,
                     bool with_marker, std::string& out) {
  out.clear();
  cf::pe::Image image;
  if (image.Parse(cf::pe::AsBytes(exe)) != cf::pe::Error::kNone) return Fail("not a PE image");
  if (image.certificate_table().address != 0 || image.certificate_table().size != 0)
    return Fail("the image is signed; pack the unsigned image and sign the result");
  if (entries.size() > 0xFFFF) return Fail("more than 65535 entries");

  uint64_t sections_end = 0;
  for (const auto& s : image.sections())
    if (s.raw_size != 0)
      sections_end = std::max<uint64_t>(sections_end, uint64_t{s.raw_offset} + s.raw_size);
  if (sections_end == 0 || sections_end > exe.size())
    return Fail("the section table points past the end of the file");
  // The copy keeps the file up to the end of the sections; the headers must
  // lie inside that part.
  const uint64_t headers_end = uint64_t{image.nt_header_offset()} + 24 +
                               image.size_of_optional_header() + 40 * image.sections().size();
  if (sections_end < headers_end) return Fail("the sections end inside the headers");

  // Whatever follows the sections must be an earlier packet; anything else
  // (debug symbols, another tool's data) is not ours to drop.
  if (sections_end < exe.size()) {
    ImageView old{cf::pe::AsBytes(exe)};
    if (!LocatePacket(old) || old.packet_pos - kPacketMagic.size() < sections_end)
      return Fail("the image has data after its last section");
  }

  std::string packet(kPacketMagic);
  packet.push_back(static_cast<char>(entries.size() & 0xFF));
  packet.push_back(static_cast<char>(entries.size() >> 8));
  for (const auto& entry : entries) {
    if (entry.size() > UINT32_MAX) return Fail("an entry is larger than 4 GiB");
    PutU32(packet, static_cast<uint32_t>(entry.size()));
    PutU32(packet, PacketCrc32(cf::pe::AsBytes(entry)));
    packet.append(entry);
  }

  const uint64_t total = sections_end + packet.size() + kPacketMarkerRecordSize + 8;
  if (total > UINT32_MAX) return Fail("the packed image would be larger than 4 GiB");
  const auto offset = static_cast<uint32_t>(sections_end);

  out.assign(exe.substr(0, sections_end));
  out += packet;
  if (with_marker) {
    out += kPacketMarker;
    out.push_back('\0');
    PutU32(out, offset);
  }
  out.resize((out.size() + 7) / 8 * 8, '\0');
  SetU32(out, image.time_date_stamp_offset(), offset);

  // Whatever the image looked like, the result must read back.
  ImageView check{cf::pe::AsBytes(out)};
  if (!LocatePacket(check) || check.packet_pos != offset + kPacketMagic.size() ||
      (!entries.empty() && GetPacketEntry(check, 0).data == nullptr)) {
    out.clear();
    return Fail("the packed image does not read back");
  }

  PackResult r;
  r.packet_offset = offset;
  r.packet_size = static_cast<uint32_t>(packet.size());
  return r;
}

}  // namespace app
