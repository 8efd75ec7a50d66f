// Where the channel configuration is fetched from. Kept apart from the
// manager so that naming the server does not bring the parser into a program
// that never fetches.
#include <cstdio>
#include <mutex>

#include "base/text.h"
#include "common/service_base.h"
#include "engine/install_config_mgr.h"

namespace engine {
namespace {

cf::ServiceBase& ConfigServer() {
  static cf::ServiceBase base(kDefaultConfigServerBase);
  return base;
}

}  // namespace

void SetConfigServerBase(std::u16string_view base) { ConfigServer().Set(base); }

std::u16string ConfigServerBase() { return ConfigServer().Get(); }

std::u16string ConfigDocumentUrl(std::u16string_view base, int32_t companyId, int32_t trynoId,
                                 int32_t scene, int32_t time) {
  char name[32];
  if (scene != 0)
    std::snprintf(name, sizeof name, "%d_%d", trynoId, scene);
  else
    std::snprintf(name, sizeof name, "%d", trynoId);
  char path[96];
  std::snprintf(path, sizeof path, "/seminstall/%d/%s.xml?time=%d", companyId, name, time);
  return std::u16string(base) + cf::text::FromUtf8(path);
}

}  // namespace engine
