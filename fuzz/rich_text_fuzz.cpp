// Feeds arbitrary markup to both rich-text controls in an area whose size
// comes from the input (down to no width at all), lays it out, paints it and
// moves, presses and releases the pointer over it: nothing may crash, hang
// or read outside its buffers, and no run may start below the area.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "fuzz_ui.h"
#include "platform/window.h"
#include "support/recording_canvas.h"
#include "uifw/layout.h"
#include "uifw/rich_text.h"

using fuzzsupport::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseFuzzMachineWithPictures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = data[0], height = data[1];
  const std::string_view markup(reinterpret_cast<const char*>(data + 2), size - 2);
  uifw::FixedTextMeasurer measurer;
  uifw::VuxLayout layout(uifw::HostKind::kViewEx, &measurer);
  const std::string xml =
      "<layer width=\"300\" height=\"300\"><body><richtext id=\"1\" pos=\"0,0," +
      std::to_string(width) + "," + std::to_string(height) + "\"/><richtextex id=\"2\" pos=\"0,0," +
      std::to_string(width) + "," + std::to_string(height) + "\"/></body></layer>";
  Require(layout.LoadFromXml(xml));
  layout.Layout(300, 300);
  for (int32_t id : {1, 2}) {
    auto* text = static_cast<uifw::CVuxRichText*>(layout.FindById(id));
    Require(text != nullptr);
    text->SetMarkup(markup);
    for (const auto& run : text->LayOut(measurer)) Require(run.rect.top < text->rect().bottom);
    uifw::RecordingCanvas canvas;
    text->Paint(canvas);
    for (int y = 0; y < height; y += 7)
      for (int x = 0; x < width; x += 11) text->HandleMouse(platform::kWmMouseMove, {x, y});
    for (const auto& link : text->links()) {
      const uifw::Point p{link.rect.left, link.rect.top};
      text->HandleMouse(platform::kWmMouseMove, p);
      text->HandleMouse(platform::kWmLButtonDown, p);
      text->HandleMouse(platform::kWmLButtonUp, p);
    }
    text->HandleMouse(platform::kWmMouseLeave, {});
  }
  return 0;
}
