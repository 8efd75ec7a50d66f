// A style class (VuxStyle): the look that controls naming it with `class`
// share. The style pool holds them by name; the default style (empty name)
// answers every name the pool lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "uifw/values.h"

namespace uifw {

enum class Cursor { kArrow, kHand };

struct VuxStyle {
  std::string name;
  std::string skin;  // a non-empty skin also makes text drawing transparent
  uint32_t textmode = 0x28;
  uint32_t textmodeex = 0;
  std::optional<ColorRef> crbg, crbghover, crbgpush;
  std::optional<ColorRef> crtext, crhover, crpush;
  ColorRef crdisabled = 0xCCCCCC;
  uint16_t font = 0, hoverfont = 0, pushfont = 0;
  int xMargin = 0, yMargin = 0;
  int spacing = 0;
  int linespacing = 20;
  bool shadow = false;
  ColorRef crshadow = 0x010101;
  bool gdiplus = false;
  bool gdipluscalctxt = false;
  bool bggdiplus = false;
  int gditxtrndhit = 0;
  int alphatxt = 254;
  int alphabg = 255;
  int yhresizedisable = 0;
  Cursor cursor = Cursor::kArrow;

  // Takes one attribute of a `class` element; false for a name the class
  // does not know or a value that is rejected (a cursor word other than
  // "hand" or "arrow"), leaving the style as it was.
  bool ApplyAttribute(std::string_view attribute, std::string_view value);
};

}  // namespace uifw
