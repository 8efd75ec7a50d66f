// Feeds arbitrary layout documents (lists, rows, scroll bars) to the loader,
// then works every list in the tree with operations drawn from the input:
// wheel turns, scrolling, reordering, resizing and pointer presses and drags.
// Nothing may crash or hang; the scroll position stays within its range, the
// thumb within its track, and reordering takes only permutations.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_require.h"
#include "fuzz_ui.h"
#include "platform/window.h"
#include "support/recording_canvas.h"
#include "uifw/layout.h"
#include "uifw/list.h"

using fuzzsupport::Require;

namespace {

void Check(const uifw::CVuxListWnd& list) {
  const uifw::CVuxWindowScollBar* bar = list.scrollBar();
  if (!bar) return;
  Require(bar->position() >= 0 && bar->position() <= bar->maximum());
  if (list.barShown() && !bar->thumb().empty()) {
    Require(bar->thumbLength() <= bar->rect().height());
    Require(bar->thumb().top >= bar->rect().top && bar->thumb().bottom <= bar->rect().bottom);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseFuzzMachineWithPictures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t* ops = data;
  const std::string_view xml(reinterpret_cast<const char*>(data + 8), size - 8);
  uifw::FixedTextMeasurer measurer;
  uifw::VuxLayout layout(uifw::HostKind::kViewEx, &measurer);
  if (!layout.LoadFromXml(xml)) return 0;
  layout.Layout(400, 300);
  std::vector<uifw::CVuxListWnd*> lists;
  for (uifw::CVuxDialog* section : {layout.header(), layout.body(), layout.footer()})
    if (section)
      uifw::ForEachControl(*section, [&](uifw::CVuxWindow& c) {
        if (auto* list = dynamic_cast<uifw::CVuxListWnd*>(&c)) lists.push_back(list);
      });
  for (uifw::CVuxListWnd* list : lists) {
    Check(*list);
    const int rows = static_cast<int>(list->children().size());
    for (int i = 0; i < 8; ++i) {
      const int v = ops[i];
      switch (v % 8) {
        case 0:
          list->HandleWheel((v - 128) * 4);
          break;
        case 1:
          list->ScrollToItem(v % (rows + 2) - 1);
          break;
        case 2:
          list->ScrollBy(v - 128);
          break;
        case 3: {
          std::vector<int> order;
          for (int r = 0; r < rows; ++r) order.push_back((r * (v | 1) + v) % (rows ? rows : 1));
          std::vector<bool> seen(rows, false);
          bool permutation = true;
          for (int r : order) permutation = permutation && !seen[r] && (seen[r] = true);
          Require(list->ReorderItems(order) == permutation);
          break;
        }
        case 4:
          list->ApplyAttribute("pos", "0,0," + std::to_string(v * 2) + "," + std::to_string(v),
                               false);
          break;
        case 5:
          list->SetScrollPosition(v - 20, v % 2 == 0);
          break;
        default: {
          const uifw::Rect& r = list->rect();
          const uifw::Point p{r.left + r.width() * (v % 16) / 16,
                              r.top + r.height() * (v / 16) / 16};
          list->HandleMouse(platform::kWmMouseMove, p);
          list->HandleMouse(platform::kWmLButtonDown, p);
          list->HandleMouse(platform::kWmMouseMove, {p.x, p.y + v - 128});
          list->HandleMouse(platform::kWmLButtonUp, {p.x, p.y + v - 128});
          list->HandleMouse(platform::kWmRButtonDown, p);
          list->HandleMouse(platform::kWmRButtonUp, p);
          list->HandleMouse(platform::kWmLButtonDblClk, p);
          list->HandleMouse(platform::kWmMouseLeave, p);
          break;
        }
      }
      Check(*list);
    }
  }
  uifw::RecordingCanvas canvas;
  layout.Paint(canvas, uifw::Rect{0, 0, 400, 300});
  return 0;
}
