#include "support/offline.h"

#include "main/entry.h"
#include "net/proxy.h"

namespace testsupport {

InstallerOffline::InstallerOffline(bool unattended)
    : saved_{{u"Proxy Mode", {}}, {u"Proxy Host", {}}, {u"Proxy Port", {}}} {
  platform::RegKey machine;
  if (unattended && machine.Create(platform::RegRoot::LocalMachine, app::kUnattendedKey,
                                   platform::RegView::Key32) == 0) {
    platform::RegValue value;
    if (machine.QueryValue(app::kUnattendedValue, value) == 0) unattended_ = value;
    machine.SetValue(app::kUnattendedValue, platform::RegValue::Dword(1));
    marked_ = true;
  }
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
  platform::RegKey machine;
  if (marked_ && machine.Open(platform::RegRoot::LocalMachine, app::kUnattendedKey,
                              platform::RegView::Key32, platform::kKeySetValue) == 0) {
    if (unattended_)
      machine.SetValue(app::kUnattendedValue, *unattended_);
    else
      machine.DeleteValue(app::kUnattendedValue);
  }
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
