// Where the channel configuration is fetched from. Kept apart from the
// manager so that naming the server does not bring the parser into a program
// that never fetches.
#include <cstdio>
#include <mutex>

#include "base/text.h"
#include "engine/install_config_mgr.h"

namespace engine {
namespace {

std::mutex& BaseLock() {
  static std::mutex lock;
  return lock;
}

std::u16string& BaseOverride() {
  static std::u16string base;
  return base;
}

}  // namespace

void SetConfigServerBase(std::u16string_view base) {
  while (!base.empty() && (base.front() == u' ' || base.front() == u'\t')) base.remove_prefix(1);
  while (!base.empty() && (base.back() == u'/' || base.back() == u' ' || base.back() == u'\t'))
    base.remove_suffix(1);
  std::lock_guard<std::mutex> guard(BaseLock());
  BaseOverride() = std::u16string(base);
}

std::u16string ConfigServerBase() {
  std::lock_guard<std::mutex> guard(BaseLock());
  return BaseOverride().empty() ? std::u16string(kDefaultConfigServerBase) : BaseOverride();
}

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
