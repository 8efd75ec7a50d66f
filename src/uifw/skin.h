// Skins: named drawing recipes from the skin list. Controls never draw images
// themselves; they ask a skin to draw into a rectangle for a state index at an
// opacity. Each kind of the skin list has its class; the installer's own list
// uses only `png`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace uifw {

class CVuxSkinBase {
 public:
  virtual ~CVuxSkinBase() = default;
  // The element's tag ("png", "gradation", ...).
  virtual std::string_view kind() const = 0;
  // Takes one attribute of the skin's element; false when the kind does not
  // know it or rejects the value (the previous value stays).
  virtual bool ApplyAttribute(std::string_view name, std::string_view value) = 0;

  // Frame `state` stretched over the whole rectangle (`wantimgwidth` first
  // scales the image).
  virtual void DrawStretched(platform::Canvas& canvas, const platform::Rect& rect, int state,
                             uint8_t opacity);
  // Plain drawing: a skin with frames draws its frame at its own size at the
  // rectangle's top-left; a single-frame skin fills the rectangle (nine-grid).
  virtual void Draw(platform::Canvas& canvas, const platform::Rect& rect, int state,
                    uint8_t opacity);
  // Drawing for controls: the frame over the rectangle with the nine-grid
  // margins, DPI-scaled when `dpiAware` and the DPI service is on.
  virtual void DrawEx(platform::Canvas& canvas, const platform::Rect& rect, int state,
                      bool dpiAware, uint8_t opacity);
  // One frame's size: (subwidth or image width, image height) for image
  // skins, 0 × 0 for the others or when the image is missing.
  virtual platform::Size GetSkinSize();
  // True for a single frame: state changes need no repaint.
  virtual bool IgnoresState();
  // Loads the image on first use (the skin pool's FindSkin calls it).
  virtual void EnsureLoaded() {}
  // The image resource the skin reads, as its id and the types tried in
  // order; no types for a skin that draws without one or reads a named file.
  // Nothing is loaded (the packer's checks use it).
  struct ImageSource {
    uint32_t id = 0;
    std::vector<std::string_view> types;
  };
  virtual ImageSource Source() const { return {}; }
};

// The skin kind for a skin-list tag, or null for a tag the list does not know.
std::unique_ptr<CVuxSkinBase> CreateSkin(std::string_view tag);

}  // namespace uifw
