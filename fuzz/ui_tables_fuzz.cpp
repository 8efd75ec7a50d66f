// Feeds arbitrary documents to the three table loaders (styles, skins,
// strings), then uses every entry the way controls do: styles resolved, every
// skin drawn in every state into a recording canvas, strings looked up.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "fuzz_ui.h"
#include "support/recording_canvas.h"
#include "uifw/pools.h"

namespace {
using fuzzsupport::Require;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseFuzzMachineWithPictures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  uifw::ClearStylePool();
  uifw::ClearSkinPool();
  uifw::ClearStringPool();
  std::string unknown;
  const bool styles = uifw::LoadStyleDocument(xml, &unknown);
  const bool skins = uifw::LoadSkinDocument(xml, &unknown);
  const bool strings = uifw::LoadStringDocument(xml, &unknown);
  (void)styles;
  (void)strings;

  // The default style always answers.
  Require(uifw::FindStyle("no such class").name.empty());
  for (const char* name : {"a", "b", "btn", "new_msg_text_end"}) uifw::FindStyle(name);
  for (int id : {0, 1, 100, 101, -1}) uifw::FindString(id);

  if (skins) {
    uifw::RecordingCanvas canvas;
    for (const char* name : {"a", "b", "btn", "bg", "g"}) {
      auto skin = uifw::FindSkin(name);
      if (!skin) continue;
      for (int state : {-5, -1, 0, 1, 2, 3, 7, 1 << 30}) {
        skin->Draw(canvas, platform::Rect{0, 0, 40, 20}, state, 255);
        skin->DrawStretched(canvas, platform::Rect{3, 3, 2, 1}, state, 128);
        skin->DrawEx(canvas, platform::Rect{0, 0, 418, 3}, state, true, 10);
      }
      const platform::Size s = skin->GetSkinSize();
      Require(s.width >= 0 && s.height >= 0);
    }
  }
  return 0;
}
