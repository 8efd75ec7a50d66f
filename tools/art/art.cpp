// Draws the installer's built-in pictures: the skin images (res/images/<id>.png),
// the tray and window icons (res/icons/*.ico), the sample channel's banners,
// and writes the skin lists that name the images (res/ui/10000.xml and the
// sample channel's 6001.xml). Everything is drawn from flat shapes and text,
// so the output depends only on this file, Cairo, Pango and the font.
//
// Usage: zentrel-art <source root>
// Prints the manifest (id, skin names, size, frames) on standard output.
// script/art runs it and then squeezes the PNG files.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Draws every picture from one table: Images() pairs each numeric id with a frame size, a frame
// count and a drawing callback. Render() places the frames left to right on one ARGB surface and
// clips and translates so each callback draws in its own box starting at 0,0. Skins() names those
// ids for the skin lists. main() uses the same names twice: to label each PNG in the printed
// manifest and to write the XML lists, where the sample channel's list swaps two sources for its
// own pictures. The icons are built as ICO containers by hand: WriteIco draws three sizes and
// RepackIco rewrites an existing icon file in place.
constexpr const char* kFace = "WenQuanYi Micro Hei";

// Channels run from 0 to 1, the range cairo_set_source_rgba takes.
struct Rgb {
  double r, g, b;
};

// Splits 0xRRGGBB into three bytes and scales each by 1/255; for example 0xFF8000 gives (1.0,
// 0.502, 0.0). Any bits above the low 24 are ignored.
constexpr Rgb Hex(uint32_t v) {
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

// The product's palette.
constexpr Rgb kBlue = Hex(0x2882F1);
constexpr Rgb kBlueHover = Hex(0x4A97F5);
constexpr Rgb kBluePress = Hex(0x1C6FD6);
constexpr Rgb kBlueDeep = Hex(0x1762C9);
constexpr Rgb kBlueLight = Hex(0xEAF3FE);
constexpr Rgb kBluePale = Hex(0xF5F9FF);
constexpr Rgb kBlueMid = Hex(0x8CBDF8);
constexpr Rgb kWhite = Hex(0xFFFFFF);
constexpr Rgb kText = Hex(0x333333);
constexpr Rgb kGrey = Hex(0x999999);
constexpr Rgb kGreyGlyph = Hex(0x7A7F87);
constexpr Rgb kBorder = Hex(0xD3D8DF);
constexpr Rgb kTrack = Hex(0xE4E8EE);
constexpr Rgb kRed = Hex(0xF04134);
constexpr Rgb kRedHover = Hex(0xE81123);
constexpr Rgb kOrange = Hex(0xFF8A00);

// Alpha defaults to opaque; every fill and stroke helper below sets its colour through this.
void Set(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Traces the corners clockwise from the top right, each a quarter arc of radius r, and leaves the
// path unfilled for the caller. new_sub_path keeps the first arc from being joined by a line to
// whatever point the path was at before.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Traces, colours and fills in one call; cairo_fill consumes the path, so the next shape starts
// from an empty path.
void FillRoundRect(cairo_t* cr, double x, double y, double w, double h, double r, Rgb c,
                   double a = 1.0) {
  RoundRect(cr, x, y, w, h, r);
  Set(cr, c, a);
  cairo_fill(cr);
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, Rgb c, double a = 1.0) {
  cairo_rectangle(cr, x, y, w, h);
  Set(cr, c, a);
  cairo_fill(cr);
}

// Starts a new sub-path so that no line runs from an earlier current point to the start of the
// circle.
void FillCircle(cairo_t* cr, double cx, double cy, double r, Rgb c, double a = 1.0) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  Set(cr, c, a);
  cairo_fill(cr);
}

// Round caps reach width/2 past each end point, so a line drawn from x1 to x2 covers x1 - width/2
// to x2 + width/2.
void Line(cairo_t* cr, double x1, double y1, double x2, double y2, double width, Rgb c,
          double a = 1.0) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  Set(cr, c, a);
  cairo_stroke(cr);
}

enum class Align { Left, Center, Right };

// Draws one line of text whose top-left (or top-centre, top-right) corner is
// at (x, y); returns its width.
double Text(cairo_t* cr, const std::string& text, double px, bool bold, Rgb c, double x, double y,
            Align align = Align::Left, double alpha = 1.0) {
  // A fresh layout is made on each call, so every piece of text picks up the current transform of
  // cr, including the per-frame translation set by Render.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  // Grey antialiasing with hinting and metric hinting off, so glyph shapes and advances are not
  // snapped to the pixel grid.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  pango_layout_context_changed(layout);
  cairo_font_options_destroy(options);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kFace);
  // The absolute size is in Pango units, so px is a pixel height, not a point size.
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int w = 0, h = 0;
  // Width and height of the laid-out line in whole pixels; only the width is used, both to align
  // the text and as the return value.
  pango_layout_get_pixel_size(layout, &w, &h);
  // For Center with x = 301 and a 120-pixel line, the text starts at 241; for Right it starts at
  // 181.
  double left = align == Align::Left ? x : align == Align::Center ? x - w / 2.0 : x - w;
  // Rounding the start to whole pixels keeps text from landing on half-pixel positions.
  cairo_move_to(cr, std::round(left), std::round(y));
  Set(cr, c, alpha);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return w;
}

// The product's mark: a shield with a tick, in a box of size s at (x, y).
void Shield(cairo_t* cr, double x, double y, double s, Rgb body, Rgb tick) {
  // Maps a fraction of the box to a point; with x = 16, y = 12, s = 20, P(0.5, 0.04) is (26,
  // 12.8).
  auto P = [&](double fx, double fy) { return std::pair{x + fx * s, y + fy * s}; };
  auto [ax, ay] = P(0.5, 0.04);
  cairo_move_to(cr, ax, ay);
  auto [bx, by] = P(0.9, 0.18);
  cairo_line_to(cr, bx, by);
  auto [cx, cy] = P(0.9, 0.48);
  cairo_line_to(cr, cx, cy);
  auto [d1x, d1y] = P(0.88, 0.76);
  auto [d2x, d2y] = P(0.68, 0.88);
  auto [dx, dy] = P(0.5, 0.97);
  // Two Bézier curves, mirror images about x = 0.5, join the right and left sides at the bottom
  // point, 0.97 of the way down.
  cairo_curve_to(cr, d1x, d1y, d2x, d2y, dx, dy);
  auto [e1x, e1y] = P(0.32, 0.88);
  auto [e2x, e2y] = P(0.12, 0.76);
  auto [ex, ey] = P(0.1, 0.48);
  cairo_curve_to(cr, e1x, e1y, e2x, e2y, ex, ey);
  auto [fx, fy] = P(0.1, 0.18);
  cairo_line_to(cr, fx, fy);
  cairo_close_path(cr);
  Set(cr, body);
  cairo_fill(cr);
  cairo_move_to(cr, x + 0.3 * s, y + 0.5 * s);
  cairo_line_to(cr, x + 0.45 * s, y + 0.65 * s);
  cairo_line_to(cr, x + 0.72 * s, y + 0.36 * s);
  // The tick's width scales with the box but never falls below 1.5 pixels: s = 104 gives 11.44, s
  // = 16 gives 1.76, and s = 10 stays at 1.5.
  cairo_set_line_width(cr, std::max(1.5, s * 0.11));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  Set(cr, tick);
  cairo_stroke(cr);
}

// ------------------------------------------------------------------------
// Pictures

using Draw = std::function<void(cairo_t*, int frame, int w, int h)>;

// One output picture. id is the PNG file name and the number a skin's src must give. The surface
// is width × frames pixels wide, and draw runs once per frame with that frame's index and the size
// of one frame.
struct Image {
  int id;
  int width;  // one frame
  int height;
  int frames;  // side by side; 1 = unframed
  Draw draw;
  std::string what;
};

// One <png> element of a skin list. subwidth is the width of one frame in a strip, and margins are
// the nine-grid borders in pixels. Both are left out of the XML when zero.
struct Skin {
  std::string name;
  int src;
  int subwidth = 0;    // 0: one frame
  int margin[4] = {};  // left, top, right, bottom
};

// Decorative circles and bars shared by the backgrounds.
void Bubbles(cairo_t* cr, int w, int h, Rgb c, double a) {
  // Positions and radii are fractions of the picture, so the circles scale with it. Parts that
  // fall outside the surface are dropped.
  FillCircle(cr, w * 0.86, h * 0.1, h * 0.55, c, a);
  FillCircle(cr, w * 0.98, h * 0.78, h * 0.3, c, a);
  FillCircle(cr, w * 0.08, h * 0.95, h * 0.22, c, a);
}

void Banner(cairo_t* cr, int w, int h, int kind) {
  // kind selects the emblem and the text in the switch and arrays below; only 0 to 3 have entries.
  // Kind 3 also gets the darker fill.
  FillRect(cr, 0, 0, w, h, kind == 3 ? kBlueDeep : kBlue);
  Bubbles(cr, w, h, kWhite, 0.08);
  // Header shade under the window's logo, title and buttons.
  FillRect(cr, 0, 0, w, 30, kBluePress, 0.25);
  // The emblem centre sits right of middle and a little low; for 458 × 224 it is (348.08, 125.44).
  const double cx = w * 0.76, cy = h * 0.56;
  switch (kind) {
    case 0:
      Shield(cr, cx - 52, cy - 56, 104, kWhite, kBlue);
      break;
    case 1:  // a magnifier
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx - 8, cy - 8, 34, 0, 2 * M_PI);
      cairo_set_line_width(cr, 10);
      Set(cr, kWhite);
      cairo_stroke(cr);
      Line(cr, cx + 18, cy + 18, cx + 42, cy + 42, 14, kWhite);
      break;
    case 2:  // a lightning bolt in a ring
      FillCircle(cr, cx, cy, 50, kWhite, 0.95);
      cairo_move_to(cr, cx + 6, cy - 34);
      cairo_line_to(cr, cx - 18, cy + 6);
      cairo_line_to(cr, cx - 2, cy + 6);
      cairo_line_to(cr, cx - 8, cy + 34);
      cairo_line_to(cr, cx + 18, cy - 6);
      cairo_line_to(cr, cx + 2, cy - 6);
      cairo_close_path(cr);
      Set(cr, kBlue);
      cairo_fill(cr);
      break;
    case 3:  // an exclamation disc
      FillCircle(cr, cx, cy, 46, kWhite);
      FillRoundRect(cr, cx - 6, cy - 30, 12, 40, 6, kOrange);
      FillCircle(cr, cx, cy + 24, 7, kOrange);
      break;
  }
  // Both arrays are indexed by kind, so they need an entry for every kind the switch draws.
  static const char* kTitles[] = {"Vorel 安全卫士", "智能查杀 实时防护", "轻巧极速 安心无扰",
                                  "安装没有完成"};
  static const char* kLines[] = {"全面守护您的电脑", "病毒木马 一扫而净", "占用少 不打扰",
                                 "请按下方的提示处理"};
  Text(cr, kTitles[kind], 30, true, kWhite, 36, 78);
  Text(cr, kLines[kind], 16, false, kWhite, 38, 124, Align::Left, 0.85);
  // A short underline bar below the second line, drawn for every kind except 3.
  if (kind != 3) FillRoundRect(cr, 38, 156, 40, 4, 2, kWhite, 0.6);
}

// A 602 × 402 (or other) background: a pale band above a white area, the
// product's name at the top left, and an emblem in the band.
enum class Emblem { None, Shield, Error, Halo, Card, Download };

// Centres an emblem at (cx, cy). The None and Card cases add nothing, which leaves the caller's
// own drawing on a plain background.
void Emblem_(cairo_t* cr, Emblem e, double cx, double cy) {
  switch (e) {
    case Emblem::None:
      break;
    case Emblem::Shield:
      FillCircle(cr, cx, cy, 66, kWhite, 0.7);
      Shield(cr, cx - 44, cy - 46, 88, kBlue, kWhite);
      break;
    case Emblem::Error:
      FillCircle(cr, cx, cy, 62, kWhite, 0.7);
      FillCircle(cr, cx, cy, 42, kOrange);
      FillRoundRect(cr, cx - 5, cy - 26, 10, 32, 5, kWhite);
      FillCircle(cr, cx, cy + 19, 6, kWhite);
      break;
    case Emblem::Halo:
      FillCircle(cr, cx, cy, 64, kWhite, 0.5);
      FillCircle(cr, cx, cy, 48, kWhite, 0.9);
      break;
    case Emblem::Card:
      break;
    case Emblem::Download:
      FillCircle(cr, cx, cy, 60, kWhite, 0.7);
      FillCircle(cr, cx, cy, 44, kBlue);
      Line(cr, cx, cy - 22, cx, cy + 12, 8, kWhite);
      cairo_move_to(cr, cx - 16, cy + 2);
      cairo_line_to(cr, cx, cy + 20);
      cairo_line_to(cr, cx + 16, cy + 2);
      cairo_set_line_width(cr, 8);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      Set(cr, kWhite);
      cairo_stroke(cr);
      break;
  }
}

// band is the height of the pale top strip, and ey is the vertical centre of the emblem; the
// emblem is always centred horizontally. brand = false drops the small mark and name at the top
// left.
void Background(cairo_t* cr, int w, int h, int band, Emblem e, double ey, bool brand = true) {
  FillRect(cr, 0, 0, w, h, kWhite);
  FillRect(cr, 0, 0, w, band, kBlueLight);
  // The clip keeps the two large decorative circles inside the band. cairo_restore lifts the clip
  // again before the name and emblem are drawn.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, band);
  cairo_clip(cr);
  FillCircle(cr, w * 0.92, band * 0.12, band * 0.5, kWhite, 0.45);
  FillCircle(cr, w * 0.04, band * 0.96, band * 0.32, kWhite, 0.45);
  cairo_restore(cr);
  if (brand) {
    Shield(cr, 16, 12, 20, kBlue, kWhite);
    Text(cr, "Vorel 安全卫士", 13, true, kBlue, 42, 13);
  }
  // Drawn last so the emblem lies over the band and any circle behind it.
  Emblem_(cr, e, w / 2.0, ey);
}

// Nine-grid button frames: rounded rectangles filled per state (normal,
// hovered, pressed, disabled).
void ButtonFrame(cairo_t* cr, int frame, int w, int h, bool white) {
  // frame indexes four-entry colour arrays, so it must be 0 to 3.
  if (white) {
    static const Rgb fill[] = {kWhite, kBluePale, kBlueLight, Hex(0xF5F5F5)};
    static const Rgb edge[] = {kBorder, kBlue, kBluePress, Hex(0xE3E3E3)};
    // The white face gets a one-pixel border by filling the full rectangle with the edge colour
    // and then an inset rectangle with the face colour. The radius drops from 4 to 3 so the border
    // stays even around the corners.
    FillRoundRect(cr, 0, 0, w, h, 4, edge[frame]);
    FillRoundRect(cr, 1, 1, w - 2, h - 2, 3, fill[frame]);
  } else {
    static const Rgb fill[] = {kBlue, kBlueHover, kBluePress, Hex(0xB4D2F9)};
    FillRoundRect(cr, 0, 0, w, h, 4, fill[frame]);
  }
}

// A cross of size s centred in the frame.
void Cross(cairo_t* cr, int w, int h, double s, double width, Rgb c) {
  double cx = w / 2.0, cy = h / 2.0;
  Line(cr, cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2, width, c);
  Line(cr, cx - s / 2, cy + s / 2, cx + s / 2, cy - s / 2, width, c);
}

void Chevron(cairo_t* cr, int w, int h, bool up) {
  // The ends sit 1.5 pixels in from the top or bottom and 1 pixel in from the sides, so the
  // 1.6-pixel stroke with round caps stays inside the picture. up puts the ends at the bottom and
  // the point at the top.
  double t = up ? h - 1.5 : 1.5, b = up ? 1.5 : h - 1.5;
  cairo_move_to(cr, 1, t);
  cairo_line_to(cr, w / 2.0, b);
  cairo_line_to(cr, w - 1, t);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  Set(cr, kBlue);
  cairo_stroke(cr);
}

void RoundIcon(cairo_t* cr, int w, int h, Rgb body, char glyph) {
  // The radius is one pixel short of half the width, leaving room for antialiasing; a 48-pixel
  // icon gets r = 23. Every glyph size below is a fraction of r, and a glyph with no case draws
  // just the disc.
  double cx = w / 2.0, cy = h / 2.0, r = w / 2.0 - 1;
  FillCircle(cr, cx, cy, r, body);
  switch (glyph) {
    case '?': {
      cairo_new_sub_path(cr);
      // The arc runs clockwise on screen from just past the left, over the top, to below the right
      // side. The line then drops from the arc's end to the stem's foot at cy + 0.2r.
      cairo_arc(cr, cx, cy - r * 0.22, r * 0.3, M_PI * 1.05, M_PI * 2.35);
      cairo_line_to(cr, cx, cy + r * 0.2);
      cairo_set_line_width(cr, r * 0.16);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      Set(cr, kWhite);
      cairo_stroke(cr);
      FillCircle(cr, cx, cy + r * 0.48, r * 0.1, kWhite);
      break;
    }
    case 'v':
      cairo_move_to(cr, cx - r * 0.42, cy);
      cairo_line_to(cr, cx - r * 0.1, cy + r * 0.32);
      cairo_line_to(cr, cx + r * 0.45, cy - r * 0.3);
      cairo_set_line_width(cr, r * 0.17);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      Set(cr, kWhite);
      cairo_stroke(cr);
      break;
    case 'i':
      FillCircle(cr, cx, cy - r * 0.45, r * 0.1, kWhite);
      Line(cr, cx, cy - r * 0.18, cx, cy + r * 0.5, r * 0.17, kWhite);
      break;
    case '!':
      Line(cr, cx, cy - r * 0.5, cx, cy + r * 0.15, r * 0.17, kWhite);
      FillCircle(cr, cx, cy + r * 0.46, r * 0.1, kWhite);
      break;
  }
}

void Checkbox(cairo_t* cr, int frame, int w, int h, bool checked) {
  // Ticked box: a solid fill, darker for frame 2, inset by half a pixel, with a white tick stroked
  // across it.
  if (checked) {
    FillRoundRect(cr, 0.5, 0.5, w - 1, h - 1, 2, frame == 2 ? kBluePress : kBlue);
    cairo_move_to(cr, w * 0.24, h * 0.52);
    cairo_line_to(cr, w * 0.43, h * 0.7);
    cairo_line_to(cr, w * 0.77, h * 0.32);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Set(cr, kWhite);
    cairo_stroke(cr);
  } else {
    // Empty box: the border is grey for frame 0 and blue for hover and press, around a white face
    // that turns pale blue on frame 2.
    FillRoundRect(cr, 0, 0, w, h, 2.5, frame == 0 ? kBorder : kBlue);
    FillRoundRect(cr, 1, 1, w - 2, h - 2, 1.5, frame == 2 ? kBlueLight : kWhite);
  }
}

void AppIcon(cairo_t* cr, int w, int h) {
  // A rounded tile holding a two-by-two grid of squares; the squares on one diagonal are opaque
  // and the other two are at 0.7.
  FillRoundRect(cr, 0, 0, w, h, w * 0.22, kBlueMid);
  FillRoundRect(cr, w * 0.24, h * 0.24, w * 0.22, h * 0.22, w * 0.05, kWhite);
  FillRoundRect(cr, w * 0.54, h * 0.24, w * 0.22, h * 0.22, w * 0.05, kWhite, 0.7);
  FillRoundRect(cr, w * 0.24, h * 0.54, w * 0.22, h * 0.22, w * 0.05, kWhite, 0.7);
  FillRoundRect(cr, w * 0.54, h * 0.54, w * 0.22, h * 0.22, w * 0.05, kWhite);
}

// Frame k of the 24-frame waiting ring: twelve dots, the bright one turning.
void Spinner(cairo_t* cr, int frame, int w, int h) {
  // The loop draws 24 dots, one every π/12 starting from the top. The ring's radius leaves 6
  // pixels of margin, so a 120-pixel frame has r = 54.
  double cx = w / 2.0, cy = h / 2.0, r = w / 2.0 - 6;
  for (int i = 0; i < 24; ++i) {
    double angle = i * M_PI / 12 - M_PI / 2;
    // Age counts how many steps a dot lags behind the head. In frame 5, dot 3 has age 2 and alpha
    // 0.78 at radius 3.2, while dot 6 has age 23 and the faint 0.18 at radius 2.4. The eight
    // newest dots are drawn larger and brighter.
    int age = (frame - i + 24) % 24;  // 0: the head
    double a = age < 8 ? 1.0 - age * 0.11 : 0.18;
    FillCircle(cr, cx + r * std::cos(angle), cy + r * std::sin(angle), age < 8 ? 3.2 : 2.4, kBlue,
               a);
  }
}

void Shadow(cairo_t* cr, int w, int h, int m) {
  // Layers of faint rounded rectangles fading outwards from the window's edge.
  for (int d = m; d >= 1; --d) {
    // Each layer is inset by m − d on each side and shifted 2 pixels down, and the layers pile up
    // toward the centre. With m = 28, the outermost layer (d = 28) is a 64 × 62 rectangle at y = 2
    // with alpha 0.004. The innermost (d = 1) is inset 27 pixels with alpha about 0.0156.
    double a = 0.012 * (1.0 - double(d) / m) + 0.004;
    FillRoundRect(cr, m - d, m - d + 2, w - 2 * (m - d), h - 2 * (m - d) - 2, d + 2, Hex(0x000000),
                  a);
  }
}

// Ids here are the file names and the numbers Skins() refers to by src. main writes the images in
// this order.
std::vector<Image> Images() {
  using E = Emblem;
  std::vector<Image> v;
  // Moves the callback and the text into place; the member order of Image differs from the order
  // of the parameters.
  auto add = [&](int id, int w, int h, int frames, std::string what, Draw d) {
    v.push_back({id, w, h, frames, std::move(d), std::move(what)});
  };
  // Ids 3, 4 and 5 are banner kinds 0, 1 and 2; kind 3 is given id 6 separately below.
  for (int k = 0; k < 3; ++k)
    add(3 + k, 458, 224, 1, "main banner " + std::to_string(k),
        [k](cairo_t* cr, int, int w, int h) { Banner(cr, w, h, k); });
  add(6, 458, 224, 1, "main banner, error page",
      [](cairo_t* cr, int, int w, int h) { Banner(cr, w, h, 3); });
  add(7, 602, 402, 1, "large look: success and variant background",
      [](cairo_t* cr, int, int w, int h) { Background(cr, w, h, 230, E::Shield, 110); });
  add(8, 20, 20, 1, "header logo (white mark)",
      [](cairo_t* cr, int, int w, int) { Shield(cr, 0, 0, w, kWhite, kBlue); });
  add(9, 28, 28, 3, "minimize button on the banner", [](cairo_t* cr, int f, int w, int h) {
    // Frame 0 leaves the background clear; frames 1 and 2 lay a white wash of 0.18 and 0.3 under
    // the dash.
    if (f) FillRect(cr, 0, 0, w, h, kWhite, f == 1 ? 0.18 : 0.3);
    Line(cr, 9, 14.5, 19, 14.5, 1.5, kWhite);
  });
  add(10, 28, 28, 3, "close button on the banner", [](cairo_t* cr, int f, int w, int h) {
    if (f) FillRect(cr, 0, 0, w, h, f == 1 ? kRedHover : Hex(0xC50F1F));
    Cross(cr, w, h, 9, 1.5, kWhite);
  });
  add(11, 8, 6, 1, "progress track (nine-grid)",
      [](cairo_t* cr, int, int w, int h) { FillRoundRect(cr, 0, 0, w, h, 3, kTrack); });
  add(12, 8, 6, 1, "progress bar (nine-grid)",
      [](cairo_t* cr, int, int w, int h) { FillRoundRect(cr, 0, 0, w, h, 3, kBlue); });
  add(13, 9, 6, 1, "arrow up", [](cairo_t* cr, int, int w, int h) { Chevron(cr, w, h, true); });
  add(14, 9, 6, 1, "arrow down", [](cairo_t* cr, int, int w, int h) { Chevron(cr, w, h, false); });
  // The buttons that draw their skin with the raw state bits (`button`,
  // `dlgbtn`) have three faces: normal, hovered, pressed. No disabled face:
  // hovered and pressed together (3) wrap to frame 0.
  add(15, 20, 20, 3, "blue button (nine-grid)",
      [](cairo_t* cr, int f, int w, int h) { ButtonFrame(cr, f, w, h, false); });
  add(16, 20, 20, 3, "white button (nine-grid)",
      [](cairo_t* cr, int f, int w, int h) { ButtonFrame(cr, f, w, h, true); });
  add(17, 10, 10, 1, "edit frame (nine-grid)", [](cairo_t* cr, int, int w, int h) {
    FillRoundRect(cr, 0, 0, w, h, 3, kBorder);
    FillRoundRect(cr, 1, 1, w - 2, h - 2, 2, kWhite);
  });
  add(18, 13, 12, 3, "small minimize button", [](cairo_t* cr, int f, int w, int) {
    // The frame picks the dash's colour: grey for normal, blue for hover, darker blue for pressed.
    Line(cr, 1.5, 6.5, w - 1.5, 6.5, 1.4, f == 0 ? kGreyGlyph : f == 1 ? kBlue : kBluePress);
  });
  add(19, 12, 12, 3, "small close button", [](cairo_t* cr, int f, int w, int h) {
    Cross(cr, w, h, 9, 1.4, f == 0 ? kGreyGlyph : f == 1 ? kRed : Hex(0xC50F1F));
  });
  add(20, 602, 402, 1, "large look: error",
      [](cairo_t* cr, int, int w, int h) { Background(cr, w, h, 190, E::Error, 100); });
  add(21, 602, 402, 1, "large look: soft install",
      [](cairo_t* cr, int, int w, int h) { Background(cr, w, h, 230, E::Halo, 120); });
  add(22, 602, 402, 1, "large look: soft install, product present",
      [](cairo_t* cr, int, int w, int h) {
        Background(cr, w, h, 220, E::None, 0);
        // A white card is laid on the plain background, since this background has no emblem.
        FillRoundRect(cr, 70, 100, 462, 104, 10, kWhite);
      });
  add(23, 602, 402, 1, "large look: downloader",
      [](cairo_t* cr, int, int w, int h) { Background(cr, w, h, 224, E::Download, 120); });
  add(24, 602, 402, 1, "large look: downloader error",
      [](cairo_t* cr, int, int w, int h) { Background(cr, w, h, 190, E::Error, 100); });
  add(25, 409, 520, 1, "portal look background",
      [](cairo_t* cr, int, int w, int h) { Background(cr, w, h, 260, E::Halo, 139); });
  add(26, 140, 140, 1, "portal look: large exclamation", [](cairo_t* cr, int, int w, int h) {
    FillCircle(cr, w / 2.0, h / 2.0, 68, kOrange, 0.15);
    FillCircle(cr, w / 2.0, h / 2.0, 52, kOrange);
    Line(cr, w / 2.0, 42, w / 2.0, 78, 12, kWhite);
    FillCircle(cr, w / 2.0, 98, 7, kWhite);
  });
  add(27, 409, 520, 1, "choice window: network error", [](cairo_t* cr, int, int w, int h) {
    Background(cr, w, h, 260, E::Error, 139);
    Text(cr, "当前网络断开，请稍后重试", 16, false, kText, w / 2.0, 232, Align::Center);
  });
  add(28, 20, 20, 1, "driver product logo", [](cairo_t* cr, int, int w, int h) {
    FillRoundRect(cr, 1, 1, w - 2, h - 2, 5, kWhite);
    FillCircle(cr, w / 2.0, h / 2.0, 5.5, kBlue);
    FillCircle(cr, w / 2.0, h / 2.0, 2.5, kWhite);
  });
  add(29, 110, 32, 1, "scene-5 logo", [](cairo_t* cr, int, int, int) {
    Shield(cr, 0, 6, 20, kBlue, kWhite);
    Text(cr, "Vorel 安全卫士", 13, true, kBlue, 26, 7);
  });
  add(30, 600, 440, 1, "scene-5 background",
      [](cairo_t* cr, int, int w, int h) { Background(cr, w, h, 270, E::None, 0, false); });
  // Spinner already has the Draw signature, so it is passed as it is and gets the frame index the
  // other callbacks ignore.
  add(31, 120, 120, 24, "scene-5 waiting ring (24 frames)", Spinner);
  add(32, 60, 60, 1, "default soft icon",
      [](cairo_t* cr, int, int w, int h) { AppIcon(cr, w, h); });
  add(33, 72, 72, 1, "scene-5 icon frame", [](cairo_t* cr, int, int w, int h) {
    FillRoundRect(cr, 0, 0, w, h, 16, kBlueMid, 0.45);
    FillRoundRect(cr, 2, 2, w - 4, h - 4, 14, kWhite);
  });
  add(34, 48, 48, 1, "message icon: question",
      [](cairo_t* cr, int, int w, int h) { RoundIcon(cr, w, h, kBlue, '?'); });
  add(35, 48, 48, 1, "message icon: tick",
      [](cairo_t* cr, int, int w, int h) { RoundIcon(cr, w, h, kBlue, 'v'); });
  add(36, 48, 48, 1, "message icon: information",
      [](cairo_t* cr, int, int w, int h) { RoundIcon(cr, w, h, kBlue, 'i'); });
  add(37, 48, 48, 1, "message icon: red exclamation",
      [](cairo_t* cr, int, int w, int h) { RoundIcon(cr, w, h, kRed, '!'); });
  add(38, 70, 30, 1, "message box logo", [](cairo_t* cr, int, int, int) {
    Shield(cr, 0, 7, 16, kWhite, kBlue);
    Text(cr, "Vorel", 13, true, kWhite, 21, 6);
  });
  add(39, 110, 30, 1, "message box logo, installer form", [](cairo_t* cr, int, int, int) {
    Shield(cr, 0, 7, 16, kWhite, kBlue);
    Text(cr, "Vorel 安全卫士", 13, true, kWhite, 21, 6);
  });
  add(40, 30, 30, 3, "close button on a blue header", [](cairo_t* cr, int f, int w, int h) {
    if (f) FillRect(cr, 0, 0, w, h, Hex(0x000000), f == 1 ? 0.12 : 0.22);
    Cross(cr, w, h, 9, 1.5, kWhite);
  });
  add(41, 14, 14, 3, "check box",
      [](cairo_t* cr, int f, int w, int h) { Checkbox(cr, f, w, h, false); });
  add(42, 14, 14, 3, "check box, ticked",
      [](cairo_t* cr, int f, int w, int h) { Checkbox(cr, f, w, h, true); });
  add(43, 64, 64, 1, "window shadow (nine-grid, margins 28)",
      [](cairo_t* cr, int, int w, int h) { Shadow(cr, w, h, 28); });
  add(44, 30, 30, 3, "close button over a picture", [](cairo_t* cr, int f, int w, int h) {
    FillCircle(cr, w / 2.0, h / 2.0, 11, Hex(0x000000), f == 0 ? 0.25 : f == 1 ? 0.45 : 0.6);
    Cross(cr, w, h, 8, 1.5, kWhite);
  });
  add(45, 16, 16, 3, "speed window close button", [](cairo_t* cr, int f, int w, int h) {
    Cross(cr, w, h, 9, 1.4, f == 0 ? kGreyGlyph : f == 1 ? kRed : Hex(0xC50F1F));
  });
  add(46, 40, 40, 1, "speed window component icon", [](cairo_t* cr, int, int w, int h) {
    FillRoundRect(cr, 0, 0, w, h, 9, kBlue);
    Line(cr, w / 2.0, 10, w / 2.0, 25, 3.5, kWhite);
    cairo_move_to(cr, 13, 20);
    cairo_line_to(cr, w / 2.0, 27);
    cairo_line_to(cr, 27, 20);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Set(cr, kWhite);
    cairo_stroke(cr);
    Line(cr, 11, 31, 29, 31, 3, kWhite);
  });
  add(47, 16, 16, 1, "speed window sign",
      [](cairo_t* cr, int, int w, int) { Shield(cr, 0, 0, w, kBlue, kWhite); });
  add(48, 12, 52, 1, "scene-5 box background (nine-grid)", [](cairo_t* cr, int, int w, int h) {
    FillRect(cr, 0, 0, w, h, kBorder);
    FillRect(cr, 1, 1, w - 2, h - 2, kWhite);
    FillRect(cr, 1, 1, w - 2, 40, kBlueLight);
  });
  // The start button (`dlgbtnEx2`, drawn with the button index) has a
  // disabled face too.
  add(49, 20, 20, 4, "blue button with a disabled face (nine-grid)",
      [](cairo_t* cr, int f, int w, int h) { ButtonFrame(cr, f, w, h, false); });
  return v;
}

// Each skin's src must match an id in Images(), and a framed skin's subwidth must equal that
// image's frame width. Several names share a source, so one PNG can appear under more than one
// name.
std::vector<Skin> Skins() {
  std::vector<Skin> s;
  // one gives no subwidth and zero margins, framed adds the frame width, and grid adds the four
  // nine-grid margins as well.
  auto one = [&](std::string name, int src) { s.push_back({std::move(name), src}); };
  auto framed = [&](std::string name, int src, int sub) {
    s.push_back({std::move(name), src, sub});
  };
  auto grid = [&](std::string name, int src, int sub, int l, int t, int r, int b) {
    s.push_back({std::move(name), src, sub, {l, t, r, b}});
  };
  one("mainbg_banner0", 3);
  one("mainbg_banner1", 4);
  one("mainbg_banner2", 5);
  one("mainbg_error", 6);
  one("mainbg_new", 7);
  one("headlogo", 8);
  framed("minimize", 9, 28);
  framed("close", 10, 28);
  grid("progressbg", 11, 0, 3, 0, 3, 0);
  grid("progresspos", 12, 0, 3, 0, 3, 0);
  one("expand_arrow_up", 13);
  one("expand_arrow_down", 14);
  grid("btn_blue", 15, 20, 6, 6, 6, 6);
  grid("btn_white", 16, 20, 6, 6, 6, 6);
  grid("lite_btn_blue", 15, 20, 6, 6, 6, 6);
  grid("lite_btn_white", 16, 20, 6, 6, 6, 6);
  grid("edit_frame", 17, 0, 4, 4, 4, 4);
  grid("btn_blue_ex", 49, 20, 6, 6, 6, 6);
  framed("minimize_new", 18, 13);
  framed("close_new", 19, 12);
  one("mainbg_error_new", 20);
  one("varover_mainbg_new", 21);
  one("varover_common_install_ui", 22);
  one("downloader_progressbar", 23);
  one("downloader_error", 24);
  one("radov_mainbg_new", 25);
  one("radov_exclamation", 26);
  one("varover_error_ui", 27);
  one("oxtrel_logo", 28);
  one("scene5_logo", 29);
  one("scene5_bg", 30);
  framed("scene5_bg_animation", 31, 120);
  one("soft_default_icon", 32);
  one("scene5_icon_frame", 33);
  one("circle_blue_question", 34);
  one("circle_blue_tick", 35);
  one("circle_blue_i", 36);
  one("circle_red_exclamation", 37);
  one("new_msgbox_icon", 34);
  one("new_msgbox_red_exclamation", 37);
  one("scene5_exclamation", 37);
  one("messagebox_logo_new", 38);
  one("messagebox_install_logo", 39);
  framed("newclosebtn", 40, 30);
  framed("lite_detaildlg_closebtn", 40, 30);
  framed("cmn_checkbox", 41, 14);
  framed("cmn_checkbox_check", 42, 14);
  // The margins of 28 match the m passed to Shadow for image 43.
  grid("cnm_showdow", 43, 0, 28, 28, 28, 28);
  framed("recommend_close_png", 44, 30);
  framed("speed_download_close", 45, 16);
  one("speed_download_ico", 46);
  one("speed_download_sign", 47);
  // A top margin of 41 covers the 1-pixel border and the 40-pixel pale strip drawn at the top of
  // image 48; the other sides keep just the border.
  grid("scene5_msgboxbg", 48, 0, 1, 41, 1, 1);
  return s;
}

// The caller owns the returned surface and must destroy it. Each frame is drawn between save and
// restore, so one frame's clip, transform or path settings never carry into the next.
cairo_surface_t* Render(const Image& im) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, im.width * im.frames, im.height);
  cairo_t* cr = cairo_create(surface);
  for (int f = 0; f < im.frames; ++f) {
    cairo_save(cr);
    cairo_rectangle(cr, f * im.width, 0, im.width, im.height);
    cairo_clip(cr);
    cairo_translate(cr, f * im.width, 0);
    im.draw(cr, f, im.width, im.height);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  // Flushes pending drawing so the pixel data is complete before the surface is written or read.
  cairo_surface_flush(surface);
  return surface;
}

// Reports only whether Cairo's PNG writer returned success; main counts a false result as a
// failure.
bool WritePng(cairo_surface_t* s, const std::string& path) {
  return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ------------------------------------------------------------------------
// Icons: 16 pixels as a 32-bit DIB entry (what the tray and the smallest
// views take everywhere), 32 and 48 as PNG entries (Windows reads them since
// Vista; they cost a fifth of the bytes).

void Put16(std::string& b, uint16_t v) {
  // Little-endian byte order, as the ICO and BMP headers need. Put32 writes the low half first, so
  // 40 becomes 28 00 00 00.
  b.push_back(char(v & 0xFF));
  b.push_back(char(v >> 8));
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, uint16_t(v & 0xFFFF));
  Put16(b, uint16_t(v >> 16));
}

// A Cairo write callback that appends every chunk to the std::string passed as closure. It never
// reports an error.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Builds one icon image in BMP form without a file header: a 40-byte info header, the colour rows,
// then the one-bit mask rows. The width field holds size and the height field twice size. The
// remaining fields are planes 1, 32 bits per pixel, no compression and zero for the other five
// values.
std::string DibEntry(cairo_surface_t* s, int size) {
  std::string b;
  Put32(b, 40);
  Put32(b, uint32_t(size));
  Put32(b, uint32_t(size * 2));  // colour rows and mask rows
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, 0);
  Put32(b, 0);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  const unsigned char* px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Rows are written from the bottom of the surface up, as a bottom-up bitmap stores them.
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      uint32_t p;
      std::memcpy(&p, px + y * stride + x * 4, 4);
      uint32_t a = p >> 24;
      // Cairo stores colour pre-multiplied by alpha, and the DIB wants it plain, so each channel
      // is divided back out with rounding. For a = 128 and c = 64, (64·255 + 64) / 128 gives 128.
      // A fully transparent pixel becomes black, and the result is capped at 255.
      auto un = [&](uint32_t c) { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0u; };
      uint32_t r = un((p >> 16) & 0xFF), g = un((p >> 8) & 0xFF), bl = un(p & 0xFF);
      Put32(b, (a << 24) | (r << 16) | (g << 8) | bl);
    }
  }
  // Mask rows hold one bit per pixel and are padded to whole 32-bit words; 16 pixels give (47 /
  // 32) · 4 = 4 bytes per row.
  int maskStride = ((size + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::string row(maskStride, '\0');
    for (int x = 0; x < size; ++x) {
      uint32_t p;
      std::memcpy(&p, px + y * stride + x * 4, 4);
      // The mask bit is set only where the pixel is fully transparent; the leftmost pixel takes
      // the byte's highest bit.
      if ((p >> 24) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    }
    b += row;
  }
  return b;
}

// draw is called once for each of the sizes 16, 32 and 48 on a fresh, transparent square surface.
// The file is written whole, directory first, with the entries in that order.
void WriteIco(const std::string& path, const std::function<void(cairo_t*, int)>& draw) {
  std::vector<std::pair<int, std::string>> entries;
  for (int size : {16, 32, 48}) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    draw(cr, size);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::string bytes;
    // Sizes of 32 and up are stored as PNG streams; 16 goes through DibEntry.
    if (size >= 32)
      cairo_surface_write_to_png_stream(s, AppendBytes, &bytes);
    else
      bytes = DibEntry(s, size);
    cairo_surface_destroy(s);
    entries.emplace_back(size, std::move(bytes));
  }
  std::string out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, uint16_t(entries.size()));
  // The 6-byte header plus one 16-byte directory record per entry. With three entries the first
  // image starts at byte 54, and each later offset adds the size of the image before it.
  uint32_t offset = 6 + 16 * uint32_t(entries.size());
  for (auto& [size, bytes] : entries) {
    // Width and height fit one byte because every size here is below 256. Colour count and the
    // reserved byte are 0, followed by planes 1 and 32 bits per pixel.
    out.push_back(char(size));
    out.push_back(char(size));
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, uint32_t(bytes.size()));
    Put32(out, offset);
    offset += uint32_t(bytes.size());
  }
  for (auto& e : entries) out += e.second;
  // The result of the write is not checked, so a failed icon write does not count toward main's
  // failures.
  std::ofstream(path, std::ios::binary) << out;
}

// An icon file made elsewhere (the executable's own): its 32-bit DIB entries
// of 32 pixels and more become PNG entries with the same pixels; the rest
// stays as it is.
bool RepackIco(const std::string& path) {
  // Returns false when the file cannot be read or is malformed, and in that case writes nothing. A
  // missing file reads as empty and fails the length check.
  std::ifstream in(path, std::ios::binary);
  const std::string ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto get16 = [&](size_t at) { return uint16_t(uint8_t(ico[at]) | uint8_t(ico[at + 1]) << 8); };
  auto get32 = [&](size_t at) { return uint32_t(get16(at)) | uint32_t(get16(at + 2)) << 16; };
  // Needs the 6-byte header, and the type field must be 1, which marks an icon.
  if (ico.size() < 6 || get16(2) != 1) return false;
  const int count = get16(4);
  // The whole directory, 16 bytes per entry, must lie within the file.
  if (ico.size() < 6 + 16u * count) return false;
  std::vector<std::string> header, bytes;
  for (int i = 0; i < count; ++i) {
    const size_t e = 6 + 16u * i;
    const uint32_t size = get32(e + 8), offset = get32(e + 12);
    // An entry whose data runs past the end of the file rejects the whole file.
    if (offset + size > ico.size()) return false;
    header.push_back(ico.substr(e, 16));
    std::string entry = ico.substr(offset, size);
    // A width byte of 0 stands for 256 pixels.
    const int side = uint8_t(ico[e]) ? uint8_t(ico[e]) : 256;
    // An entry counts as a DIB when it starts with a 40-byte info header and its bit count, at
    // byte 14 of that header, is 32; PNG entries fail this test and are copied unchanged.
    const bool dib = entry.size() >= 40 && get32(offset) == 40 && get16(offset + 14) == 32;
    // The entry must hold at least the full colour rows after the header; the mask that follows is
    // dropped, because PNG carries alpha itself.
    if (dib && side >= 32 && entry.size() >= 40 + size_t(side) * side * 4) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
      unsigned char* px = cairo_image_surface_get_data(s);
      const int stride = cairo_image_surface_get_stride(s);
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          // The DIB's rows run bottom-up, so surface row y reads source row side − 1 − y.
          const uint32_t p = get32(offset + 40 + (size_t(side - 1 - y) * side + x) * 4);
          const uint32_t a = p >> 24;
          // Cairo's surface wants pre-multiplied colour; each channel is scaled by alpha with
          // rounding, for example c = 200, a = 128 gives (25600 + 127) / 255 = 100.
          auto pre = [&](uint32_t c) { return (c * a + 127) / 255; };
          const uint32_t q =
              a << 24 | pre((p >> 16) & 0xFF) << 16 | pre((p >> 8) & 0xFF) << 8 | pre(p & 0xFF);
          std::memcpy(px + y * stride + x * 4, &q, 4);
        }
      }
      // Tells Cairo that the pixel memory was changed directly, before the PNG writer reads it.
      cairo_surface_mark_dirty(s);
      entry.clear();
      cairo_surface_write_to_png_stream(s, AppendBytes, &entry);
      cairo_surface_destroy(s);
    }
    bytes.push_back(std::move(entry));
  }
  // Keeps the original 6-byte header, so the type and entry count are unchanged.
  std::string out = ico.substr(0, 6);
  uint32_t offset = 6 + 16 * uint32_t(count);
  for (int i = 0; i < count; ++i) {
    std::string h = header[i];
    // Keeps each record's first 8 bytes (size, colour count, reserved, planes, bit count) and
    // replaces the byte size and offset with new ones, since converted entries change length.
    h.resize(8);
    Put32(h, uint32_t(bytes[i].size()));
    Put32(h, offset);
    offset += uint32_t(bytes[i].size());
    out += h;
  }
  for (const std::string& b : bytes) out += b;
  std::ofstream(path, std::ios::binary) << out;
  return true;
}

// ------------------------------------------------------------------------
// Skin lists

std::string SkinXml(const std::vector<Skin>& skins, const std::map<std::string, int>& overrides,
                    const std::string& comment) {
  // overrides maps a skin name to a different src, and every other skin keeps its own. Names and
  // comment text go into the XML as they are, without escaping.
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- " << comment
    << " Written by tools/art (script/art); edit the generator, not this file. -->\n<skins>\n";
  for (const Skin& s : skins) {
    auto o = overrides.find(s.name);
    // Only src can be changed by an override; subwidth and margins stay those of the built-in
    // skin.
    int src = o == overrides.end() ? s.src : o->second;
    x << "  <png name=\"" << s.name << "\" src=\"" << src << "\"";
    // Zero values are left out, so a one-frame skin has no subwidth and a nine-grid skin lists
    // only its non-zero margins.
    if (s.subwidth) x << " subwidth=\"" << s.subwidth << "\"";
    static const char* kMargin[] = {"margin_left", "margin_top", "margin_right", "margin_bottom"};
    for (int i = 0; i < 4; ++i)
      if (s.margin[i]) x << " " << kMargin[i] << "=\"" << s.margin[i] << "\"";
    x << "/>\n";
  }
  x << "</skins>\n";
  return x.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// Exits with 2 on a wrong argument count and with 1 if any PNG write or the repack failed. Every
// other file is still written even after a failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zentrel-art <source root>\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::vector<Image> images = Images();
  const std::vector<Skin> skins = Skins();
  std::map<int, std::vector<std::string>> names;
  // Groups skin names by source id, in Skins() order, so the manifest can list every name that
  // uses an image.
  for (const Skin& s : skins) names[s.src].push_back(s.name);

  int failures = 0;
  for (const Image& im : images) {
    cairo_surface_t* s = Render(im);
    if (!WritePng(s, root + "/res/images/" + std::to_string(im.id) + ".png")) ++failures;
    cairo_surface_destroy(s);
    std::string joined;
    // Names are joined by commas; an image no skin refers to prints an empty name column. names[]
    // adds an empty entry for such an id.
    for (const std::string& n : names[im.id]) joined += (joined.empty() ? "" : ",") + n;
    std::printf("%-3d %-62s %4dx%-4d frames %-2d %s\n", im.id, joined.c_str(), im.width * im.frames,
                im.height, im.frames, im.what.c_str());
  }

  // The sample channel's pictures: its own main banner (100) and the large
  // variant background (110).
  Image banner{100, 458, 224, 1, [](cairo_t* cr, int, int w, int h) {
                 FillRect(cr, 0, 0, w, h, Hex(0x2F85EE));
                 FillRect(cr, 0, h - 60, w, 60, kBluePress, 0.35);
                 FillRect(cr, 0, 0, w, 30, kBluePress, 0.25);
                 cairo_move_to(cr, w * 0.55, h);
                 cairo_line_to(cr, w, h * 0.25);
                 cairo_line_to(cr, w, h);
                 cairo_close_path(cr);
                 Set(cr, kWhite, 0.1);
                 cairo_fill(cr);
                 Shield(cr, w * 0.7, 58, 96, kWhite, Hex(0x2F85EE));
                 Text(cr, "Vorel 安全卫士", 30, true, kWhite, 36, 70);
                 Text(cr, "示例渠道 · 一键安装", 16, false, kWhite, 38, 116, Align::Left, 0.9);
               }};
  // The same background as image 7, with the channel's label at the top right; Align::Right makes
  // w − 16 the text's right edge.
  Image variant{110, 602, 402, 1, [](cairo_t* cr, int, int w, int h) {
                  Background(cr, w, h, 230, Emblem::Shield, 110);
                  Text(cr, "示例渠道", 12, false, kGrey, w - 16, 14, Align::Right);
                }};
  const std::string channel = root + "/res/channels/sample/install_res/";
  // The two channel pictures go through the same Render and WritePng steps, but into the channel's
  // directory; their manifest names are fixed text rather than looked up.
  for (const Image* im : {&banner, &variant}) {
    cairo_surface_t* s = Render(*im);
    if (!WritePng(s, channel + std::to_string(im->id) + ".png")) ++failures;
    cairo_surface_destroy(s);
    std::printf("%-3d %-62s %4dx%-4d frames 1  sample channel\n", im->id,
                im->id == 100 ? "mainbg_banner0 (channel)" : "mainbg_new (channel)", im->width,
                im->height);
  }

  WriteIco(root + "/res/icons/tray.ico",
           [](cairo_t* cr, int size) { Shield(cr, 0, 0, size, kBlue, kWhite); });
  WriteIco(root + "/res/icons/window.ico", [](cairo_t* cr, int size) {
    FillRoundRect(cr, 0, 0, size, size, size * 0.2, kBlue);
    Shield(cr, size * 0.15, size * 0.14, size * 0.7, kWhite, kBlue);
  });
  // Only a failed repack counts as a failure; the two icons written above are not checked.
  if (!RepackIco(root + "/res/icons/zentrel.ico")) ++failures;
  std::printf(
      "icons: tray.ico (group 102), window.ico (group 200): 16 (DIB), 32, 48 (PNG); zentrel.ico "
      "repacked\n");

  // The built-in list uses no overrides, so every src is the id from Skins().
  WriteText(root + "/res/ui/10000.xml",
            SkinXml(skins, {}, "Built-in skin list: every skin is a png image of this program."));
  // The channel's list is the full built-in list with two sources swapped for the channel's own
  // pictures, 100 and 110, which are written beside it.
  WriteText(channel + "6001.xml",
            SkinXml(skins, {{"mainbg_banner0", 100}, {"mainbg_new", 110}},
                    "Skin list of the sample channel: the built-in list, with the channel's "
                    "banner (100.png) and large background (110.png)."));
  // Any failure counted above turns the exit status to 1.
  return failures ? 1 : 0;
}
