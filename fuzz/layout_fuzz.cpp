// Feeds arbitrary layout documents (optionally after a style table of their
// own) to the loader, then lays the tree out at a size taken from the input, paints it through a
// recording canvas, hit-tests it and dumps it: nothing may crash, hang or read outside its buffers.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "fuzz_ui.h"
#include "support/recording_canvas.h"
#include "uifw/controls.h"
#include "uifw/layout.h"
#include "uifw/pools.h"

namespace {

using fuzzsupport::Require;

constexpr char kStyles[] =
    "<style><class name=\"pad\" x-margin=\"4\" y-margin=\"3\" textmode=\"8028\" "
    "font=\"0100\" skin=\"btn\"/><class name=\"neg\" margin=\"-9\" crbg=\"102030\" "
    "crhover=\"FFFFFF\"/></style>";

// The style table of the run: the fixed classes, then those of an input that
// opens with a style table of its own (as a packet's 6002 table would bring
// them).
std::string_view LoadStyles(std::string_view xml) {
  uifw::ClearStylePool();
  uifw::LoadStyleDocument(kStyles);
  constexpr std::string_view kEnd = "</style>";
  if (xml.substr(0, 6) != "<style") return xml;
  const size_t end = xml.find(kEnd);
  if (end == std::string_view::npos) return xml;
  uifw::LoadStyleDocument(xml.substr(0, end + kEnd.size()));
  return xml.substr(end + kEnd.size());
}

void LoadPoolsOnce() {
  static const bool loaded = [] {
    uifw::LoadSkinDocument(
        "<skins><png name=\"btn\" src=\"3\" subwidth=\"10\"/><gradation name=\"g\" "
        "from=\"000000\" to=\"FFFFFF\" direction=\"vert\"/></skins>");
    uifw::LoadStringDocument("<string><s id=\"1\">one</s><s id=\"2\">%str1%</s></string>");
    return true;
  }();
  (void)loaded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseFuzzMachineWithPictures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadPoolsOnce();
  if (size < 4) return 0;
  const int width = (data[0] << 4) | (data[1] >> 4);
  const int height = (data[2] << 4) | (data[3] >> 4);
  const std::string_view xml =
      LoadStyles(std::string_view(reinterpret_cast<const char*>(data + 4), size - 4));

  uifw::FixedTextMeasurer measurer;
  uifw::VuxLayout layout(uifw::HostKind::kViewEx, &measurer);
  if (!layout.LoadFromXml(xml)) {
    Require(layout.header() == nullptr && layout.body() == nullptr && layout.footer() == nullptr);
    return 0;
  }
  layout.Layout(width, height);
  uifw::RecordingCanvas canvas;
  layout.Paint(canvas, uifw::Rect{0, 0, width, height});
  for (int y = 0; y < height; y += 37)
    for (int x = 0; x < width; x += 41) layout.ControlAtPoint({x, y});
  const std::string dump = layout.Dump();
  Require(!dump.empty());

  // Run-time changes go through the same entries as loading.
  for (int id = 0; id < 8; ++id) {
    layout.SetCtrlAttribute(id, "pos", "|-10,5,|10,-5");
    layout.SetCtrlText(id, u"%str2% 正在下载");
    layout.SetCtrlAttribute(id, "value", "150");
    layout.ShowCtrl(id, id % 2 == 0);
    if (auto* rich = dynamic_cast<uifw::CVuxRichText2Wnd*>(layout.FindById(id)))
      rich->SetMarkup(std::string(xml.substr(0, 200)));
  }
  layout.Paint(canvas, layout.TakeInvalid());
  return 0;
}
