// What a channel's alternate look needs before any window exists: whether
// the soft goes through the product's software manager, and the channel
// image (the banner that, when it arrives, lets the packet's own UI
// resources be used).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {
struct RunContext;
}

namespace engine {

// The channel-image service: base URL without final slash; images are
// fetched from base + "/sem/installer/<name>.png". Empty restores the default.
inline constexpr std::u16string_view kDefaultChannelImageBase = u"http://img.vorel.halvane.com";
void SetChannelImageBase(std::u16string_view base);
std::u16string ChannelImageBase();

// Whether the run's soft is installed through the software manager: never for
// variants 2 and 5, nor without a soft id and complete soft details; then
// when the product is there, when variant 4 finds the driver product, or when
// the scene is 1.
bool UseSoftwareManager(const app::RunContext& context);

// The area document ("/aldconfig/area.dat" of the configuration server): a
// non-zero popstyle makes `area` (city names or numbers) count.
struct AreaDocument {
  int popstyle = 0;
  std::u16string area;
};
// Reads the document's text; anything unreadable leaves popstyle 0.
AreaDocument ParseAreaDocument(std::string_view body);

// Downloads the channel's image into `folder` ("100.png" for sources 0, 4
// and 5; "110.png", chosen by the machine's city and the area document, for
// 1, 2 and other values; nothing for 3 or when a soft id is known outside
// source 4). True when the folder exists and the image arrived there. Sets
// context.inRestrictedArea when the city is in the channel's area (an
// unknown city counts as in it).
bool FetchChannelImage(app::RunContext& context, int32_t trynoId, std::u16string_view folder);

}  // namespace engine
