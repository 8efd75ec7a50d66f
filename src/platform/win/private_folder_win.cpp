// Folders with a protected access list made from its SDDL text.
#include "platform/win/win32.h"

#include <aclapi.h>
#include <sddl.h>

#include "platform/private_folder.h"

namespace platform {
namespace {

// A protected list (nothing inherited from the drive root): full control for
// Administrators and SYSTEM, read and execute for Users, each for the folder,
// its subfolders and its files.
// Made by an elevated caller, the folder is owned by Administrators; one that
// may not name that owner makes it with its default owner.
constexpr wchar_t kPrivateFolderSddl[] =
    L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
constexpr wchar_t kPrivateFolderSddlDefaultOwner[] =
    L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

// Rights that let their holder change what a folder holds or who may.
constexpr ACCESS_MASK kChangingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES |
    DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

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

bool MakeDescriptor(LocalSecurityDescriptor& sd, const wchar_t* sddl = kPrivateFolderSddl) {
  return ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, sd.out(),
                                                                nullptr) != FALSE;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  return sid != nullptr && ::IsValidSid(sid) && ::IsWellKnownSid(sid, type);
}

bool IsAdministratorsOrSystem(PSID sid) {
  return IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid);
}

}  // namespace

int CreatePrivateFolder(std::u16string_view path) {
  const std::wstring wide = win::W(path);
  for (const wchar_t* sddl : {kPrivateFolderSddl, kPrivateFolderSddlDefaultOwner}) {
    LocalSecurityDescriptor sd;
    if (!MakeDescriptor(sd, sddl)) return static_cast<int>(::GetLastError());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
    // Fails with ERROR_ALREADY_EXISTS when anything of that name is there.
    if (::CreateDirectoryW(wide.c_str(), &attributes)) return 0;
    const DWORD error = ::GetLastError();
    if (error != ERROR_INVALID_OWNER) return static_cast<int>(error);
  }
  return ERROR_INVALID_OWNER;
}

int ProtectFolder(std::u16string_view path) {
  const int made = CreatePrivateFolder(path);
  if (made != ERROR_ALREADY_EXISTS) return made;
  const std::wstring wide = win::W(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(::GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return ERROR_DIRECTORY;  // a file, or a link to somewhere else
  LocalSecurityDescriptor sd;
  if (!MakeDescriptor(sd)) return static_cast<int>(::GetLastError());
  // A folder that was there already (an earlier run's, or someone else's):
  // its list and owner are replaced. Taking ownership for Administrators
  // works for an elevated caller.
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted))
    return static_cast<int>(::GetLastError());
  std::wstring mutable_path = wide;
  const DWORD result =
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

bool IsPrivateFolder(std::u16string_view path) {
  const std::wstring wide = win::W(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  bool ok = IsAdministratorsOrSystem(owner) && dacl != nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ok = ok && ::GetSecurityDescriptorControl(sd, &control, &revision) &&
       (control & SE_DACL_PROTECTED);
  for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) {
      ok = false;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // takes rights away only
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      ok = false;  // object or callback entries: not what the installer writes
      break;
    }
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (!IsAdministratorsOrSystem(sid) && (allowed->Mask & kChangingRights)) ok = false;
  }
  ::LocalFree(sd);
  return ok;
}

}  // namespace platform
