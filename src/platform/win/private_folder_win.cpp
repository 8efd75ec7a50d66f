// A folder with a protected access list made from its SDDL text.
#include <aclapi.h>
#include <sddl.h>

#include "platform/private_folder.h"
#include "platform/win/win32.h"

namespace platform {
namespace {

// A protected list (nothing inherited from the drive root): full control for
// Administrators and SYSTEM, read and execute for Users, each for the folder,
// its subfolders and its files.
constexpr wchar_t kPrivateFolderSddl[] =
    L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

class LocalSecurityDescriptor {
 public:
  ~LocalSecurityDescriptor() {
    if (sd_) ::LocalFree(sd_);
  }
  PSECURITY_DESCRIPTOR* out() { return &sd_; }
  PSECURITY_DESCRIPTOR get() const { return sd_; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
};

}  // namespace

int CreatePrivateFolder(std::u16string_view path) {
  LocalSecurityDescriptor sd;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFolderSddl, SDDL_REVISION_1,
                                                              sd.out(), nullptr))
    return static_cast<int>(::GetLastError());
  const std::wstring wide = win::W(path);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
  if (::CreateDirectoryW(wide.c_str(), &attributes)) return 0;
  const DWORD error = ::GetLastError();
  if (error != ERROR_ALREADY_EXISTS) return static_cast<int>(error);

  // A folder that was there already (an earlier run's, or someone else's):
  // its list and owner are replaced. Taking ownership for Administrators
  // works for an elevated caller.
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted))
    return static_cast<int>(::GetLastError());
  std::wstring mutable_path = wide;
  DWORD result =
      ::SetNamedSecurityInfoW(mutable_path.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
  if (result != ERROR_SUCCESS) return static_cast<int>(result);
  // The owner could change the list back: Administrators take it over. A
  // caller without that right leaves the owner, and the list still holds.
  PSID administrators = nullptr;
  if (::ConvertStringSidToSidW(L"BA", &administrators)) {
    ::SetNamedSecurityInfoW(mutable_path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                            administrators, nullptr, nullptr, nullptr);
    ::LocalFree(administrators);
  }
  return 0;
}

}  // namespace platform
