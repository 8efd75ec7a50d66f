// Feeds arbitrary input to the packet reader as the installer's own file and
// checks that every entry it hands out lies inside the input. The packer runs
// on the same input too: it must refuse it or produce a file whose packet
// reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/packet.h"
#include "fuzz_require.h"
#include "pack/packet_writer.h"

namespace {

using fuzzsupport::Require;

void ReadAll(std::span<const uint8_t> file) {
  app::ImageView view{file};
  if (!app::LocatePacket(view)) return;
  Require(view.packet_pos >= 4 && view.packet_pos <= file.size());
  const auto count = app::PacketEntryCount(view);
  const uint32_t n = count ? std::min<uint32_t>(*count + 1, 8) : 1;
  for (uint32_t i = 0; i < n; ++i) {
    const app::PacketEntry e = app::GetPacketEntry(view, i);
    if (!e.data) continue;
    Require(e.data >= file.data() && e.data + e.size <= file.data() + file.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  ReadAll(file);

  const std::string_view exe(reinterpret_cast<const char*>(data), size);
  std::string packed;
  const app::PackResult r = app::PackImage(exe, {"entry"}, size % 2 == 0, packed);
  if (r.error.empty()) {
    app::ImageView view{{reinterpret_cast<const uint8_t*>(packed.data()), packed.size()}};
    Require(app::LocatePacket(view));
    const app::PacketEntry e = app::GetPacketEntry(view, 0);
    Require(e.data && std::string_view(reinterpret_cast<const char*>(e.data), e.size) == "entry");
  }
  return 0;
}
