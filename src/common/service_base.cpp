#include "common/service_base.h"

namespace cf {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

void ServiceBase::Set(std::u16string_view base) {
  while (!base.empty() && IsBlank(base.front())) base.remove_prefix(1);
  while (!base.empty() && (IsBlank(base.back()) || base.back() == u'/')) base.remove_suffix(1);
  std::lock_guard lock(lock_);
  override_ = std::u16string(base);
}

std::u16string ServiceBase::Get() const {
  std::lock_guard lock(lock_);
  return override_.empty() ? std::u16string(fallback_) : override_;
}

}  // namespace cf
