/*
 * Maps one attribute of a style class element onto the matching VuxStyle field, converting each
 * value with the parsers from values.h: hex codes, colours, font codes, bounded layout numbers,
 * flags and the cursor word. Names are compared exactly, and false comes only from an unknown name
 * or an unknown cursor word.
 */
#include "uifw/style.h"

namespace uifw {
namespace {

// Text modes never carry bit 0x10000 (the measuring flag the drawing code
// sets itself).
constexpr uint32_t kTextModeReserved = 0x10000;

// Margins and spacings from a packet's table go into the layout arithmetic:
// no window is larger than a 16-bit coordinate, nor is any sane margin.
int LayoutNumber(std::string_view v) {
  // LeadingInt already saturates at the int32 range, so "99999999999" arrives as 2147483647 and
  // leaves as 32767; text without a leading number gives 0.
  const int n = LeadingInt(v);
  return n > 32767 ? 32767 : n < -32767 ? -32767 : n;
}

}  // namespace

bool VuxStyle::ApplyAttribute(std::string_view a, std::string_view v) {
  if (a == "name") {
    name = v;
  } else if (a == "skin") {
    skin = v;
  } else if (a == "textmode") {
    // The parsed code loses the reserved bit: "10025" parses to 0x10025 and is kept as 0x25.
    textmode = ParseHexCode(v) & ~kTextModeReserved;
  } else if (a == "textmodeex") {
    textmodeex = ParseHexCode(v) & ~kTextModeReserved;
  } else if (a == "crbg") {
    crbg = ParseColor(v);
  } else if (a == "crbghover") {
    crbghover = ParseColor(v);
  } else if (a == "crbgpush") {
    crbgpush = ParseColor(v);
  } else if (a == "crtext") {
    crtext = ParseColor(v);
  } else if (a == "crhover") {
    crhover = ParseColor(v);
  } else if (a == "crpush") {
    crpush = ParseColor(v);
  } else if (a == "crdisabled") {
    crdisabled = ParseColor(v);
  } else if (a == "font") {
    font = ParseFontCode(v);
  } else if (a == "hoverfont") {
    hoverfont = ParseFontCode(v);
  } else if (a == "pushfont") {
    pushfont = ParseFontCode(v);
  } else if (a == "x-margin") {
    xMargin = LayoutNumber(v);
  } else if (a == "y-margin") {
    yMargin = LayoutNumber(v);
  } else if (a == "margin") {
    xMargin = yMargin = LayoutNumber(v);
  } else if (a == "spacing") {
    spacing = LayoutNumber(v);
  } else if (a == "linespacing") {
    linespacing = LayoutNumber(v);
  } else if (a == "shadow") {
    // Any non-zero leading integer sets the flag, so "2" counts as true.
    shadow = LeadingInt(v) != 0;
  } else if (a == "crshadow") {
    crshadow = ParseColor(v);
  } else if (a == "gdiplus") {
    gdiplus = LeadingInt(v) != 0;
  } else if (a == "gdipluscalctxt") {
    gdipluscalctxt = LeadingInt(v) != 0;
  } else if (a == "bggdiplus") {
    bggdiplus = LeadingInt(v) != 0;
  } else if (a == "gditxtrndhit") {
    gditxtrndhit = LeadingInt(v);
  } else if (a == "alphatxt") {
    alphatxt = LeadingInt(v);
  } else if (a == "alphabg") {
    alphabg = LeadingInt(v);
  } else if (a == "yhresizedisable") {
    yhresizedisable = LeadingInt(v);
  } else if (a == "cursor") {
    // An unknown cursor word returns false before any assignment, so the previous cursor stays.
    if (v == "hand")
      cursor = Cursor::kHand;
    else if (v == "arrow")
      cursor = Cursor::kArrow;
    else
      return false;
  } else {
    // Unknown names, including a known name in other letter case, leave every field unchanged.
    return false;
  }
  return true;
}

}  // namespace uifw
