// Windows Firewall's authorised applications through its COM manager.
#include "platform/win/win32.h"

// The firewall GUIDs are not in the import libraries: define them here.
#include <initguid.h>
#include <netfw.h>
#include <objbase.h>
#include <oleauto.h>

#include "platform/firewall.h"

namespace platform {
namespace {

// Holds one interface pointer and releases it at scope end; operator& hands out the raw slot
// without releasing what it holds, so it is only for filling an empty ComPtr.
template <typename T>
class ComPtr {
 public:
  ~ComPtr() {
    if (p_) p_->Release();
  }
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  // Allocates a BSTR with the view's length, so the view need not be terminated; it is freed at
  // scope end.
  explicit Bstr(std::u16string_view s)
      : b_(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()),
                               static_cast<UINT>(s.size()))) {}
  ~Bstr() { ::SysFreeString(b_); }
  operator BSTR() const { return b_; }

 private:
  BSTR b_;
};

// COM for this thread, in the multithreaded model, for one call.
class ComScope {
 public:
  // CoUninitialize runs only when this object's CoInitializeEx succeeded.
  ComScope() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComScope() {
    if (ok_) ::CoUninitialize();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Opens the authorised-applications collection of the current profile.
int OpenApplications(ComPtr<INetFwAuthorizedApplications>& apps) {
  // Each failing step returns its own code, 2 to 5, so callers can tell where it stopped; 0 means
  // apps is filled.
  ComPtr<INetFwMgr> manager;
  if (FAILED(::CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                reinterpret_cast<void**>(&manager))))
    return 2;
  ComPtr<INetFwPolicy> policy;
  if (FAILED(manager->get_LocalPolicy(&policy))) return 3;
  ComPtr<INetFwProfile> profile;
  if (FAILED(policy->get_CurrentProfile(&profile))) return 4;
  if (FAILED(profile->get_AuthorizedApplications(&apps))) return 5;
  return 0;
}

bool IsEnabledIn(INetFwAuthorizedApplications* apps, std::u16string_view program) {
  ComPtr<INetFwAuthorizedApplication> app;
  // A missing entry and a disabled one both count as not authorised.
  if (FAILED(apps->Item(Bstr(program), &app)) || app.get() == nullptr) return false;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  return SUCCEEDED(app->get_Enabled(&enabled)) && enabled != VARIANT_FALSE;
}

}  // namespace

bool FirewallIsAuthorised(std::u16string_view program_path) {
  ComScope com;
  if (!com.ok()) return false;
  ComPtr<INetFwAuthorizedApplications> apps;
  return OpenApplications(apps) == 0 && IsEnabledIn(apps.get(), program_path);
}

// Returns 0 when added or already enabled, 1 when COM cannot start, 2 to 5 from OpenApplications,
// 6 when the entry cannot be created and 7 when it cannot be filled or added.
int FirewallAuthorise(std::u16string_view program_path, std::u16string_view name) {
  ComScope com;
  if (!com.ok()) return 1;
  ComPtr<INetFwAuthorizedApplications> apps;
  if (int step = OpenApplications(apps)) return step;
  if (IsEnabledIn(apps.get(), program_path)) return 0;
  ComPtr<INetFwAuthorizedApplication> app;
  if (FAILED(::CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(&app))))
    return 6;
  // A disabled entry for the same path reaches this point too, since IsEnabledIn treats it as
  // missing, so it is added anew.
  if (FAILED(app->put_ProcessImageFileName(Bstr(program_path))) ||
      FAILED(app->put_Name(Bstr(name))) || FAILED(apps->Add(app.get())))
    return 7;
  return 0;
}

int FirewallRevoke(std::u16string_view program_path) {
  ComScope com;
  if (!com.ok()) return 1;
  ComPtr<INetFwAuthorizedApplications> apps;
  if (int step = OpenApplications(apps)) return step;
  // A disabled entry is left in place and reported as success.
  if (!IsEnabledIn(apps.get(), program_path)) return 0;
  return FAILED(apps->Remove(Bstr(program_path))) ? 7 : 0;
}

}  // namespace platform
