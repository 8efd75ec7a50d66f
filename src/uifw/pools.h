// The process-wide resource pools that layouts name things through: styles,
// skins, strings, images and fonts, filled from the resource locator's
// sources (the executable's resources, then the registered folders). Pools
// are loaded before any window exists and not reloaded while windows live.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/image.h"
#include "uifw/resource_locator.h"
#include "uifw/skin.h"
#include "uifw/style.h"

namespace uifw {

// Each empties its pool (the style pool keeps a fresh default style), then
// loads every source that holds ("xml", id) in order: the executable's
// resources, then the first registered folder that has the file. An entry
// already in the pool is not replaced, so the earliest source wins entry by
// entry. True only when at least one source was found and parsed.
bool LoadStyleList(uint32_t id);
bool LoadSkinList(uint32_t id);
bool LoadStringList(uint32_t id);

// The start-up's load of the chosen set (see ChooseUiResources): the
// packet's strings 6000, skins 6001 and styles 6002, after emptying the image
// cache, or the built-in skins 10000, styles 10001 and strings 10002. A table
// without a source leaves its pool empty (logged). Returns how many parsed.
int LoadUiTables(UiResourceSet set);

// The same from document text (tests, fuzzing, the packer's checks): loads
// one document into the pool without emptying it; false when it does not
// parse or has the wrong root. `unknown` (optional) receives a line per tag
// or attribute the table does not know (strict checks).
bool LoadStyleDocument(std::string_view xml, std::string* unknown = nullptr);
bool LoadSkinDocument(std::string_view xml, std::string* unknown = nullptr);
bool LoadStringDocument(std::string_view xml, std::string* unknown = nullptr);
void ClearStylePool();
void ClearSkinPool();
// The image each skin of the pool reads, by skin name (skins that read none
// are left out), without loading anything.
std::vector<std::pair<std::string, CVuxSkinBase::ImageSource>> SkinImageSources();
void ClearStringPool();

// The style of `name`, or the default style.
const VuxStyle& FindStyle(std::string_view name);
bool HasStyle(std::string_view name);

// The skin of `name` with its image loaded, or null. Skins hold their images
// themselves, so clearing the image cache never leaves one dangling.
std::shared_ptr<CVuxSkinBase> FindSkin(std::string_view name);

// String `id`; a missing id is an empty text (logged).
std::u16string FindString(int id);
bool HasString(int id);

// Image `id` of type "png" (or "jpg", "bmp") through the locator, decoded
// once and kept; null when no source has it or it does not decode.
std::shared_ptr<const platform::Pixmap> FindImage(uint32_t id, std::string_view type = "png");
// Drops the pool's references; skins keep the images they hold until they
// are loaded again.
void ClearImageCache();
// Puts an already decoded image into the cache under (type, id), as if a
// source had it (tests draw skins without image files this way).
void SetImageForTest(uint32_t id, std::string_view type,
                     std::shared_ptr<const platform::Pixmap> image);

// The font for a font code (bit 0x01 italic, 0x02 underline, 0x04 bold; the
// signed high byte is a size step over the base height of 12 pixels),
// DPI-scaled when `dpiAware` and scaling is on. Cached by code.
const platform::FontSpec& FontForCode(uint16_t code, bool dpiAware);
// The face chosen from the machine's font list ("微软雅黑", "Microsoft YaHei",
// "宋体" or "SimSun").
const std::u16string& FontFace();
bool FaceIsYaHei();
void SetBaseFont(std::u16string_view face, int height);
// Forgets the font pool (tests: the machine's font list changed).
void ResetFontPool();

// The optional DPI service: off (factor 1) unless one is set.
class IDpiService {
 public:
  virtual ~IDpiService() = default;
  virtual bool Enabled() = 0;
  virtual float Factor() = 0;
  virtual int Scale(int value) = 0;
};
// The service in use (null when scaling is off). Set by the application or
// tests; the installer looks for the product's service library once.
IDpiService* DpiService();
void SetDpiService(IDpiService* service);
// `value` scaled when `dpiAware` and the service is on, else unchanged.
int DpiScale(int value, bool dpiAware);

}  // namespace uifw
