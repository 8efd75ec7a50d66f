// Skins drawn through the recording canvas: frames, nine-grid parts, the
// three drawing entries, odd skins and the colour kinds.
#include "uifw/skin.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/file.h"
#include "support/recording_canvas.h"
#include "support/scratch.h"
#include "uifw/pools.h"

namespace uifw {
namespace {

using platform::Rect;

// A solid-grey pixmap: only its width and height matter, since the recording canvas logs
// rectangles, not pixels; the size_t cast keeps w*h out of int arithmetic.
std::shared_ptr<const platform::Pixmap> Image(int w, int h) {
  auto p = std::make_shared<platform::Pixmap>();
  p->width = w;
  p->height = h;
  p->pixels.assign(static_cast<size_t>(w) * h, 0xFF808080u);
  return p;
}

// Loads one skin element as the skin list would and returns the skin.
std::shared_ptr<CVuxSkinBase> Skin(const std::string& element) {
  // Every element in these tests is named k, so the pool is emptied first and FindSkin can only
  // return the skin just loaded.
  ClearSkinPool();
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function and this one
  // returns a value; a failed load still reaches FindSkin, and callers check the result for null.
  EXPECT_TRUE(LoadSkinDocument("<skins>" + element + "</skins>"));
  return FindSkin("k");
}

// Every image drawn must take its source inside the image and be neither
// empty nor inverted.
class CheckingCanvas : public RecordingCanvas {
 public:
  // Checks each part's source and destination, then hands it to RecordingCanvas, so ops are still
  // recorded and tests that count them keep working.
  void DrawImage(const platform::Pixmap& image, const Rect& source, const Rect& dest,
                 uint8_t opacity, platform::ImageFlip flip) override {
    EXPECT_GE(source.left, 0);
    EXPECT_GE(source.top, 0);
    EXPECT_LE(source.right, image.width);
    EXPECT_LE(source.bottom, image.height);
    EXPECT_FALSE(source.empty()) << source.left << "," << source.top << "," << source.right << ","
                                 << source.bottom;
    EXPECT_FALSE(dest.empty());
    RecordingCanvas::DrawImage(image, source, dest, opacity, flip);
  }
};

// Width / subwidth gives the frame count (96/32 = 3, 560/140 = 4); each row names the source strip
// the state must select when stretched over 100×40. State 4 on three frames lands on frame 1
// (32..64) and state 2 on the last (64..96); negative states, down to INT_MIN, must still pick a
// whole frame inside the image, and a subwidth of 200 on a 96-wide image reduces to the whole
// image as one frame.
TEST(PngSkin, StateIndexPicksTheFrame) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  const struct {
    int width, subwidth, state;
    const char* src;
  } cases[] = {
      {96, 32, 4, "src 32,0,64,32"},
      {96, 32, 0, "src 0,0,32,32"},
      {96, 32, -1, "src 0,0,32,32"},
      {96, 32, -5, "src 32,0,64,32"},
      {96, 32, 2, "src 64,0,96,32"},
      {560, 140, 5, "src 140,0,280,32"},
      {560, 140, -2147483647 - 1, "src 0,0,140,32"},
      {96, 200, 3, "src 0,0,96,32"},  // wider than the image: one frame of the image
  };
  for (const auto& c : cases) {
    // The image under id 50 is replaced per case and Skin clears the pool, so each case builds a
    // fresh skin over the new width.
    SetImageForTest(50, "png", Image(c.width, 32));
    auto skin =
        Skin("<png name=\"k\" src=\"50\" subwidth=\"" + std::to_string(c.subwidth) + "\"/>");
    ASSERT_NE(skin, nullptr);
    CheckingCanvas canvas;
    // The source height is always the image's 32 rows; only the horizontal strip varies with the
    // state.
    skin->DrawStretched(canvas, Rect{0, 0, 100, 40}, c.state, 255);
    // Exactly one op: a frame skin without margins draws as a single part.
    ASSERT_EQ(canvas.ops().size(), 1u) << c.width << "/" << c.subwidth << " " << c.state;
    EXPECT_NE(canvas.ops()[0].find(c.src), std::string::npos)
        << canvas.ops()[0] << " for " << c.width << "/" << c.subwidth << " " << c.state;
  }
  SetImageForTest(50, "png", Image(96, 32));
  auto skin = Skin(R"(<png name="k" src="50" subwidth="32"/>)");
  // One frame is 32 of the 96 columns by the image height, and three frames mean state changes
  // need a repaint.
  EXPECT_EQ(skin->GetSkinSize(), (platform::Size{32, 32}));
  EXPECT_FALSE(skin->IgnoresState());
  skin = Skin(R"(<png name="k" src="50" subwidth="200"/>)");
  // A subwidth wider than the image falls back to the image's full width, which leaves a single
  // frame, so IgnoresState turns true.
  EXPECT_EQ(skin->GetSkinSize(), (platform::Size{96, 32}));
  EXPECT_TRUE(skin->IgnoresState());
}

TEST(PngSkin, DrawPlacesFramesAtTheirSizeAndStretchedFillsTheRectangle) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  SetImageForTest(51, "png", Image(96, 32));
  auto skin = Skin(R"(<png name="k" src="51" subwidth="32"/>)");
  RecordingCanvas canvas;
  // Frame 1 of three (src 32..64) through each entry: Draw keeps the frame at 32×32 from the
  // top-left (10+32 = 42), while DrawStretched and DrawEx with dpiAware false fill the whole
  // 100×50 rectangle; opacity 200 is passed through as a200.
  skin->Draw(canvas, Rect{10, 10, 110, 60}, 1, 200);
  skin->DrawStretched(canvas, Rect{10, 10, 110, 60}, 1, 200);
  skin->DrawEx(canvas, Rect{10, 10, 110, 60}, 1, false, 200);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{
                              "image 96x32 src 32,0,64,32 dst 10,10,42,42 a200",
                              "image 96x32 src 32,0,64,32 dst 10,10,110,60 a200",
                              "image 96x32 src 32,0,64,32 dst 10,10,110,60 a200",
                          }));

  // A 3-pixel image without margins fills a 418 × 3 rectangle.
  SetImageForTest(52, "png", Image(3, 3));
  // Without a subwidth the skin has one frame, so Draw takes the fill path: with zero margins the
  // nine-grid collapses to one part stretched from 3×3 to 418×3.
  skin = Skin(R"(<png name="k" src="52"/>)");
  canvas.clear();
  skin->Draw(canvas, Rect{0, 0, 418, 3}, 0, 255);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{"image 3x3 src 0,0,3,3 dst 0,0,418,3 a255"}));
  // An empty destination draws nothing.
  canvas.clear();
  // A zero-width rectangle (left equals right) and an inverted one (right and bottom below left
  // and top) must both produce no op.
  skin->Draw(canvas, Rect{5, 5, 5, 20}, 0, 255);
  skin->DrawEx(canvas, Rect{5, 5, 1, 1}, 0, false, 255);
  EXPECT_TRUE(canvas.ops().empty());
}

TEST(PngSkin, NineGrid) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  SetImageForTest(53, "png", Image(30, 20));
  auto skin = Skin(
      R"(<png name="k" src="53" margin_left="10" margin_right="5" margin_top="4" margin_bottom="6"/>)");
  RecordingCanvas canvas;
  // Margins split the 30×20 source at x = 10 and 30-5 = 25, y = 4 and 20-6 = 14; the 100×50
  // destination splits at x = 10 and 95, y = 4 and 44. Corners keep their size, edges stretch
  // along one axis, the centre along both, and parts come row by row from the top-left.
  skin->DrawEx(canvas, Rect{0, 0, 100, 50}, 0, false, 255);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{
                              "image 30x20 src 0,0,10,4 dst 0,0,10,4 a255",
                              "image 30x20 src 10,0,25,4 dst 10,0,95,4 a255",
                              "image 30x20 src 25,0,30,4 dst 95,0,100,4 a255",
                              "image 30x20 src 0,4,10,14 dst 0,4,10,44 a255",
                              "image 30x20 src 10,4,25,14 dst 10,4,95,44 a255",
                              "image 30x20 src 25,4,30,14 dst 95,4,100,44 a255",
                              "image 30x20 src 0,14,10,20 dst 0,44,10,50 a255",
                              "image 30x20 src 10,14,25,20 dst 10,44,95,50 a255",
                              "image 30x20 src 25,14,30,20 dst 95,44,100,50 a255",
                          }));

  // Under DPI scaling the destination's margins grow with the factor.
  struct Dpi : IDpiService {
    // A fake service that is on and doubles every value handed to Scale.
    bool Enabled() override { return true; }
    float Factor() override { return 2.0f; }
    int Scale(int v) override { return v * 2; }
  } dpi;
  // The DPI service is a global setting, so it is reset to null right after the draw to keep it
  // out of later tests.
  SetDpiService(&dpi);
  canvas.clear();
  skin->DrawEx(canvas, Rect{0, 0, 100, 50}, 0, true, 255);
  SetDpiService(nullptr);
  ASSERT_EQ(canvas.ops().size(), 9u);
  // Only destinations scale: the top-left 10×4 source lands on 20×8, and the bottom-right 5×6
  // source on 10×12 anchored to the far edges (100-10 = 90, 50-12 = 38).
  EXPECT_EQ(canvas.ops()[0], "image 30x20 src 0,0,10,4 dst 0,0,20,8 a255");
  EXPECT_EQ(canvas.ops()[8], "image 30x20 src 25,14,30,20 dst 90,38,100,50 a255");
}

TEST(PngSkin, MissingImageDrawsNothingAndHasNoSize) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  // Emptying the cache ensures id 59999, which no test sets, cannot be served from an earlier
  // case.
  ClearImageCache();
  auto skin = Skin(R"(<png name="k" src="59999" subwidth="32"/>)");
  ASSERT_NE(skin, nullptr);
  RecordingCanvas canvas;
  skin->Draw(canvas, Rect{0, 0, 50, 50}, 0, 255);
  // All three entries, including the DPI-aware one and states past frame 0, must draw nothing
  // without an image.
  skin->DrawEx(canvas, Rect{0, 0, 50, 50}, 1, true, 255);
  skin->DrawStretched(canvas, Rect{0, 0, 50, 50}, 2, 255);
  EXPECT_TRUE(canvas.ops().empty());
  EXPECT_EQ(skin->GetSkinSize(), (platform::Size{0, 0}));
}

// Each element pushes one edge: margins larger than the image or a frame, a subwidth wider than
// the image, left and top offsets past a frame or negative, middle tiling, a wantimgwidth rescale
// and a fliptype. CheckingCanvas checks every source against the image; the loop below checks
// every destination.
TEST(PngSkin, OddSkinsStayInsideTheImage) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  SetImageForTest(54, "png", Image(96, 32));
  const char* skins[] = {
      R"(<png name="k" src="54" margin_left="50" margin_right="50" margin_top="40" margin_bottom="40"/>)",
      R"(<png name="k" src="54" subwidth="32" margin_left="30" margin_right="30"/>)",
      R"(<png name="k" src="54" subwidth="200" left="5" top="5"/>)",
      R"(<png name="k" src="54" subwidth="32" left="20" top="10" margin_left="8" margin_right="8"/>)",
      R"(<png name="k" src="54" subwidth="32" left="40" top="40"/>)",
      R"(<png name="k" src="54" left="-10" top="-10" margin_left="-5"/>)",
      R"(<png name="k" src="54" margin_left="10" margin_right="10" middle_tile="1"/>)",
      R"(<png name="k" src="54" subwidth="32" wantimgwidth="48" margin_top="9" margin_bottom="9"/>)",
      R"(<png name="k" src="54" subwidth="7" fliptype="6"/>)",
  };
  // A 5×5 rectangle smaller than the margins, one only 3 pixels tall, one larger than the image,
  // and a 1×1.
  const Rect rects[] = {{0, 0, 5, 5}, {0, 0, 100, 3}, {10, 10, 500, 400}, {0, 0, 1, 1}};
  for (const char* element : skins) {
    SCOPED_TRACE(element);
    auto skin = Skin(element);
    ASSERT_NE(skin, nullptr);
    for (const Rect& r : rects) {
      // States on both sides of the frame count, including 1000, far past any frame.
      for (int state : {-7, -1, 0, 1, 5, 1000}) {
        CheckingCanvas canvas;
        skin->Draw(canvas, r, state, 255);
        skin->DrawStretched(canvas, r, state, 255);
        skin->DrawEx(canvas, r, state, false, 255);
        for (const std::string& op : canvas.ops()) {
          // Parts never overlap the rectangle's outside.
          int l, t, rr, b;
          const size_t at = op.find(" dst ");
          ASSERT_NE(at, std::string::npos);
          // Reads the four destination coordinates back from the recorded text; the ASSERT stops
          // this skin when an op has no parsable destination.
          ASSERT_EQ(std::sscanf(op.c_str() + at, " dst %d,%d,%d,%d", &l, &t, &rr, &b), 4);
          EXPECT_TRUE(l < rr && t < b) << op;
        }
      }
    }
  }
}

TEST(PngSkin, MiddleTileRepeatsTheMiddleInPlainDrawing) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  SetImageForTest(55, "png", Image(30, 10));
  auto skin =
      Skin(R"(<png name="k" src="55" margin_left="10" margin_right="10" middle_tile="1"/>)");
  RecordingCanvas canvas;
  // The 45-wide destination leaves 45-10-10 = 25 for the middle: the 10-wide source middle
  // (10..20) repeats twice at full width, is cut to 5 columns (src 10..15) for the rest, and the
  // right margin is drawn at its own width at 35..45.
  skin->Draw(canvas, Rect{0, 0, 45, 10}, 0, 255);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{
                              "image 30x10 src 0,0,10,10 dst 0,0,10,10 a255",
                              "image 30x10 src 10,0,20,10 dst 10,0,20,10 a255",
                              "image 30x10 src 10,0,20,10 dst 20,0,30,10 a255",
                              "image 30x10 src 10,0,15,10 dst 30,0,35,10 a255",
                              "image 30x10 src 20,0,30,10 dst 35,0,45,10 a255",
                          }));
}

TEST(PngSkin, SkinsKeepTheirImageWhenTheCacheIsCleared) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  SetImageForTest(56, "png", Image(20, 20));
  auto skin = Skin(R"(<png name="k" src="56"/>)");
  // The cache is dropped after the skin has its image; both the held pointer and the pooled skin
  // found again by name must still draw.
  ClearImageCache();
  RecordingCanvas canvas;
  skin->Draw(canvas, Rect{0, 0, 20, 20}, 0, 255);
  FindSkin("k")->Draw(canvas, Rect{0, 0, 20, 20}, 0, 255);
  EXPECT_EQ(canvas.ops().size(), 2u);
  // Loaded again, the skin looks for its image anew: the cache no longer has it.
  skin = Skin(R"(<png name="k" src="56"/>)");
  EXPECT_EQ(skin->GetSkinSize(), (platform::Size{0, 0}));
}

TEST(PngSkin, FlipAndFlipType) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  SetImageForTest(57, "png", Image(10, 10));
  RecordingCanvas canvas;
  // Both draw the full 10×10 image at opacity 9; adding flip="1" to fliptype 2 changes the
  // recorded flip value from 2 to 4, while fliptype 2 alone records flip2.
  Skin(R"(<png name="k" src="57" flip="1" fliptype="2"/>)")->Draw(canvas, {0, 0, 10, 10}, 0, 9);
  Skin(R"(<png name="k" src="57" fliptype="2"/>)")->Draw(canvas, {0, 0, 10, 10}, 0, 9);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{
                              "image 10x10 src 0,0,10,10 dst 0,0,10,10 a9 flip4",
                              "image 10x10 src 0,0,10,10 dst 0,0,10,10 a9 flip2",
                          }));
  // CreateSkin builds a bare png skin outside the pool, so ApplyAttribute's result is checked
  // directly; fliptype values 9 and 5 are both refused.
  auto skin = CreateSkin("png");
  EXPECT_FALSE(skin->ApplyAttribute("fliptype", "9"));
  EXPECT_FALSE(skin->ApplyAttribute("fliptype", "5"));
}

// JPEG pictures behind the two JPEG skin kinds: a `jpg` skin's image from
// the locator (type "jpg"), a `skinjpg` skin's from its file.
TEST(JpegSkins, DecodeTheirPictures) {
  testsupport::Scratch scratch;
  ASSERT_TRUE(platform::MakeDirectories(scratch.Path(u"jpg_res")));
  const std::string quadrants =
      testsupport::ReadHostFile(testsupport::FixturePath("jpeg/quadrants.jpg"));
  ASSERT_FALSE(quadrants.empty());
  // Writing the picture as 7201.jpg inside a folder registered with AddResourceFolder lets the jpg
  // skin with src 7201 find it through the locator, while skinjpg gets the copied logo by a file
  // path given in UTF-8.
  scratch.WriteFile(u"jpg_res\\7201.jpg", quadrants);
  AddResourceFolder(scratch.Path(u"jpg_res"));
  const std::u16string logo =
      scratch.CopyIn(testsupport::FixturePath("jpeg/logo.jpg"), u"logo.jpg");

  auto jpg = Skin(R"(<jpg name="k" src="7201" subwidth="16"/>)");
  ASSERT_NE(jpg, nullptr);
  // With subwidth 16 one frame is 16 wide by the picture's 32 rows.
  EXPECT_EQ(jpg->GetSkinSize(), (platform::Size{16, 32}));
  EXPECT_FALSE(jpg->IgnoresState());  // two frames
  RecordingCanvas canvas;
  // State 1 selects the second frame, so its source starts at x = 16.
  jpg->DrawEx(canvas, Rect{0, 0, 16, 32}, 1, false, 255);
  ASSERT_EQ(canvas.ops().size(), 1u);
  EXPECT_NE(canvas.ops()[0].find("src 16,0"), std::string::npos) << canvas.ops()[0];

  auto file = Skin(R"(<skinjpg name="k" file=")" + cf::text::ToUtf8(logo) + R"("/>)");
  ASSERT_NE(file, nullptr);
  // A file skin here has no subwidth, so its size is the whole picture.
  EXPECT_EQ(file->GetSkinSize(), (platform::Size{72, 72}));
}

// Each state must produce its list exactly: the bg fill over the rectangle, then for states 0, 1
// and 3 a vertical gradient inset by 2 pixels per side (2,2,38,18) with the up/down,
// hover/down-hover or push/down-push pair, and last the border frame since useborder is 1. States
// 0x10 and 0x13 skip the gradient. Every colour gets an opaque FF alpha byte.
TEST(ButtonSkin, StatesAndBorder) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  auto skin = Skin(R"(<button name="k" bg="FFFFFF" border="000000" bgup="010101" bgdown="020202"
      bguphover="030303" bgdownhover="040404" bguppush="050505" bgdownpush="060606" useborder="1"/>)");
  ASSERT_NE(skin, nullptr);
  const struct {
    int state;
    std::vector<std::string> ops;
  } cases[] = {
      {0x10, {"fill 0,0,40,20 #FFFFFFFF", "frame 0,0,40,20 #FF000000"}},
      {0x13, {"fill 0,0,40,20 #FFFFFFFF", "frame 0,0,40,20 #FF000000"}},
      {0,
       {"fill 0,0,40,20 #FFFFFFFF", "gradient 2,2,38,18 #FF010101 #FF020202 vert",
        "frame 0,0,40,20 #FF000000"}},
      {1,
       {"fill 0,0,40,20 #FFFFFFFF", "gradient 2,2,38,18 #FF030303 #FF040404 vert",
        "frame 0,0,40,20 #FF000000"}},
      {3,
       {"fill 0,0,40,20 #FFFFFFFF", "gradient 2,2,38,18 #FF050505 #FF060606 vert",
        "frame 0,0,40,20 #FF000000"}},
  };
  for (const auto& c : cases) {
    RecordingCanvas canvas;
    skin->Draw(canvas, Rect{0, 0, 40, 20}, c.state, 255);
    EXPECT_EQ(canvas.ops(), c.ops) << c.state;
  }
  skin = Skin(R"(<button name="k" bg="FFFFFF" bgup="010101" bgdown="020202"/>)");
  RecordingCanvas canvas;
  // Without border and useborder, state 0x10 yields only the bg fill.
  skin->Draw(canvas, Rect{0, 0, 40, 20}, 0x10, 255);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{"fill 0,0,40,20 #FFFFFFFF"}));
}

TEST(GradationSkin, SizeDirectionAndRejectedWords) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  // Every case draws clip, a fill of the whole rectangle in the to colour, then the gradient. Size
  // bounds the gradient along its direction: 10 gives a 10-tall band when vertical or 10-wide with
  // no direction (horizontal); 0, a negative size, and 900, past the 30-pixel height, all cover
  // the full 50×30.
  const struct {
    const char* element;
    const char* gradient;
  } cases[] = {
      {R"(<gradation name="k" from="FF0000" to="0000FF" size="0" direction="vert"/>)",
       "gradient 0,0,50,30 #FFFF0000 #FF0000FF vert"},
      {R"(<gradation name="k" from="FF0000" to="0000FF" size="10" direction="vert"/>)",
       "gradient 0,0,50,10 #FFFF0000 #FF0000FF vert"},
      {R"(<gradation name="k" from="FF0000" to="0000FF" size="10"/>)",
       "gradient 0,0,10,30 #FFFF0000 #FF0000FF horz"},
      {R"(<gradation name="k" from="FF0000" to="0000FF" size="-4" direction="horz"/>)",
       "gradient 0,0,50,30 #FFFF0000 #FF0000FF horz"},
      {R"(<gradation name="k" from="FF0000" to="0000FF" size="900" direction="vert"/>)",
       "gradient 0,0,50,30 #FFFF0000 #FF0000FF vert"},
  };
  for (const auto& c : cases) {
    auto skin = Skin(c.element);
    ASSERT_NE(skin, nullptr);
    RecordingCanvas canvas;
    skin->Draw(canvas, Rect{0, 0, 50, 30}, 0, 255);
    EXPECT_EQ(canvas.ops(),
              (std::vector<std::string>{"clip 0,0,50,30", "fill 0,0,50,30 #FF0000FF", c.gradient}))
        << c.element;
  }
  auto skin = CreateSkin("gradation");
  ASSERT_TRUE(skin->ApplyAttribute("direction", "vert"));
  // The refused word leaves direction at vert, which the last gradient op below confirms.
  EXPECT_FALSE(skin->ApplyAttribute("direction", "diagonal"));
  ASSERT_TRUE(skin->ApplyAttribute("from", "000000"));
  ASSERT_TRUE(skin->ApplyAttribute("to", "FFFFFF"));
  RecordingCanvas canvas;
  skin->Draw(canvas, Rect{0, 0, 10, 10}, 0, 255);
  EXPECT_EQ(canvas.ops().back(), "gradient 0,0,10,10 #FF000000 #FFFFFFFF vert");
  // The imglst kind refuses blend as a mode value.
  EXPECT_FALSE(CreateSkin("imglst")->ApplyAttribute("mode", "blend"));
}

TEST(OtherSkins, ImageListFrameAndHorizontalExtend) {
  testsupport::Scratch machine;  // resources and the registry live on a machine
  SetImageForTest(60, "bmp", Image(40, 10));
  RecordingCanvas canvas;
  // State 3 on two 20-wide frames picks frame 1, drawn at its own 20×10 size from the top-left;
  // with mode alpha the recorded opacity is the skin's 128, not the 255 passed in.
  Skin(R"(<imglst name="k" src="60" subwidth="20" mode="alpha" alpha="128"/>)")
      ->Draw(canvas, {5, 5, 100, 100}, 3, 255);
  // stretch-x and stretch-y make frame 0 fill the whole 95×95 rectangle instead.
  Skin(R"(<imglst name="k" src="60" subwidth="20" stretch-x="1" stretch-y="1"/>)")
      ->Draw(canvas, {5, 5, 100, 100}, 0, 255);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{
                              "image 40x10 src 20,0,40,10 dst 5,5,25,15 a128",
                              "image 40x10 src 0,0,20,10 dst 5,5,100,100 a255",
                          }));
  EXPECT_EQ(Skin(R"(<imglst name="k" src="60" subwidth="20"/>)")->GetSkinSize(),
            (platform::Size{20, 10}));

  canvas.clear();
  // left 4 takes a 4-pixel cap from each side of the 40-wide image (0..4 and 36..40), drawn at its
  // own width, and stretches the 32-pixel middle over 4..96.
  Skin(R"(<imghorzex name="k" src="60" left="4"/>)")->Draw(canvas, {0, 0, 100, 10}, 0, 255);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{
                              "image 40x10 src 0,0,4,10 dst 0,0,4,10 a255",
                              "image 40x10 src 4,0,36,10 dst 4,0,96,10 a255",
                              "image 40x10 src 36,0,40,10 dst 96,0,100,10 a255",
                          }));

  SetImageForTest(61, "bmp", Image(9, 9));
  canvas.clear();
  // With part 1 a single image part is drawn, the top edge (src 4..5 of the 9×9 image stretched
  // over 4..46 between the 4-pixel corners), and crbg fills the inside 4,4,46,26.
  Skin(R"(<imgframe name="k" src="61" left="4" top="4" part="1" crbg="00FF00"/>)")
      ->Draw(canvas, {0, 0, 50, 30}, 0, 255);
  EXPECT_EQ(canvas.ops(), (std::vector<std::string>{
                              "image 9x9 src 4,0,5,4 dst 4,0,46,4 a255",
                              "fill 4,4,46,26 #FF00FF00",
                          }));
  canvas.clear();
  CheckingCanvas checking;
  // Offsets of 40 exceed both the 9×9 image and the 50×30 rectangle; CheckingCanvas still requires
  // every source inside the image and every destination non-empty.
  Skin(R"(<imgframe name="k" src="61" left="40" top="40" part="all"/>)")
      ->Draw(checking, {0, 0, 50, 30}, 0, 255);
  EXPECT_EQ(checking.ops().size(), 4u);  // corners only: the edges have no room
}

}  // namespace
}  // namespace uifw
