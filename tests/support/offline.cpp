#include "support/offline.h"

#include "net/proxy.h"

namespace testsupport {

InstallerOffline::InstallerOffline()
    : saved_{{u"Proxy Mode", {}}, {u"Proxy Host", {}}, {u"Proxy Port", {}}} {
  platform::RegKey key;
  if (key.Create(platform::RegRoot::CurrentUser, net::kProxyKey) != 0) return;
  for (Saved& s : saved_) {
    platform::RegValue value;
    if (key.QueryValue(s.name, value) == 0) s.value = value;
  }
  key.SetValue(u"Proxy Mode", platform::RegValue::Dword(net::kProxyHttp));
  key.SetValue(u"Proxy Host", platform::RegValue::Sz(u"127.0.0.1"));
  key.SetValue(u"Proxy Port", platform::RegValue::Dword(9));
}

InstallerOffline::~InstallerOffline() {
  platform::RegKey key;
  if (key.Create(platform::RegRoot::CurrentUser, net::kProxyKey) != 0) return;
  for (const Saved& s : saved_) {
    if (s.value)
      key.SetValue(s.name, *s.value);
    else
      key.DeleteValue(s.name);
  }
}

}  // namespace testsupport
