// The base URL of a service the installer talks to: a compiled default that
// an override replaces (the machine's or the channel's services section, or a
// test). Any thread may set or read it.
#pragma once

#include <string>
#include <string_view>

#include "platform/threads.h"

namespace cf {

class ServiceBase {
 public:
  explicit ServiceBase(std::u16string_view fallback) : fallback_(fallback) {}
  ServiceBase(const ServiceBase&) = delete;
  ServiceBase& operator=(const ServiceBase&) = delete;

  // Blanks around the text and final slashes are dropped; an empty text
  // restores the default.
  void Set(std::u16string_view base);
  // The override, else the default; no final slash.
  std::u16string Get() const;

 private:
  std::u16string_view fallback_;
  mutable platform::Mutex lock_;
  std::u16string override_;
};

}  // namespace cf
