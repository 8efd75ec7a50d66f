#include "support/builtin_ui.h"

#include <cstdlib>

#include "base/text.h"
#include "platform/canvas.h"
#include "uifw/pools.h"

namespace testsupport {

BuiltInUiTables::BuiltInUiTables() {
  loaded_ = uifw::LoadSkinList(10000) && uifw::LoadStyleList(10001) && uifw::LoadStringList(10002);
}

BuiltInUiTables::~BuiltInUiTables() {
  uifw::ClearSkinPool();
  uifw::ClearStylePool();
  uifw::ClearStringPool();
  uifw::ClearImageCache();
}

std::string SaveScreenshot(const platform::Pixmap& pixmap, const std::string& name) {
  const char* folder = std::getenv("ZENTREL_SCREENSHOTS");
  if (!folder || !*folder || pixmap.width == 0) return {};
  std::string path = std::string(folder);
#if defined(_WIN32)
  path += "\\" + name + ".png";
#else
  path += "/" + name + ".png";
#endif
  return platform::SavePng(pixmap, cf::text::FromUtf8(path)) ? path : std::string();
}

}  // namespace testsupport
