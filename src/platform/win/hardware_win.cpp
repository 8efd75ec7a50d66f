// Hardware on Windows: CPUID, the disk identity requests through
// DeviceIoControl, WMI through COM, the NDIS permanent address query and
// IsWow64Process2.
#include "platform/win/win32.h"
// (windows.h first: the COM and device headers build on it)
#include <iphlpapi.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>
#include <winioctl.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstring>
#include <memory>
#include <string>

#include "platform/hardware.h"

namespace platform {
namespace {

// Requests of the SCSI miniport and NDIS drivers that the SDK headers for
// user mode do not carry.
constexpr DWORD kIoctlScsiMiniport = 0x0004D008;
// Goes into SrbIoControl::ControlCode, not to DeviceIoControl itself.
constexpr DWORD kIoctlScsiMiniportIdentify = 0x001B0501;
constexpr DWORD kIoctlNdisQueryGlobalStats = 0x00170002;
// PermanentAddress sends this OID as the only input of the NDIS query.
constexpr ULONG kOid8023PermanentAddress = 0x01010101;
// SmartIdentify picks between these two by the version bitmap; the miniport path always sends the
// ATA one.
constexpr BYTE kIdeAtaIdentify = 0xEC;
constexpr BYTE kIdeAtapiIdentify = 0xA1;
// Size of the IDENTIFY block copied out of every answer.
constexpr DWORD kIdentifySize = 512;

// Header at the start of the miniport buffer, followed by SENDCMDINPARAMS on input and
// SENDCMDOUTPARAMS on output; Signature and ControlCode tell the driver what the request is.
struct SrbIoControl {
  ULONG HeaderLength;
  UCHAR Signature[8];
  ULONG Timeout;
  ULONG ControlCode;
  ULONG ReturnCode;
  ULONG Length;
};

// Opens an existing device; callers check valid(), since a failed open yields an invalid handle.
win::ScopedHandle OpenDevice(const std::wstring& path, DWORD access, DWORD share) {
  return win::ScopedHandle(
      ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

// "\\.\PhysicalDrive3", "\\.\Scsi3:": a device name with its number
// (0 to 99).
std::wstring DeviceName(const wchar_t* prefix, int number, const wchar_t* suffix = L"") {
  // The tens digit is added only from 10 upward: 12 gives '1' then '2', and 3 gives just '3'.
  std::wstring name(prefix);
  if (number >= 10) name.push_back(static_cast<wchar_t>(L'0' + number / 10 % 10));
  name.push_back(static_cast<wchar_t>(L'0' + number % 10));
  return name + suffix;
}

// SMART: the version query, then IDENTIFY (IDENTIFY PACKET for drives the
// version bitmap marks as ATAPI). Empty when the drive does not answer.
std::vector<uint8_t> SmartIdentify(HANDLE h, int drive) {
  // A zero device map means no drive is reported, so IDENTIFY is not tried.
  GETVERSIONINPARAMS version{};
  DWORD got = 0;
  if (!::DeviceIoControl(h, SMART_GET_VERSION, nullptr, 0, &version, sizeof version, &got,
                         nullptr) ||
      version.bIDEDeviceMap == 0)
    return {};
  SENDCMDINPARAMS in{};
  in.cBufferSize = kIdentifySize;
  in.irDriveRegs.bSectorCountReg = 1;
  in.irDriveRegs.bSectorNumberReg = 1;
  // The low bit of the drive number sets the device bit: drive 1 gives 0xB0, and drives 0 and 2
  // give 0xA0.
  in.irDriveRegs.bDriveHeadReg = static_cast<BYTE>(0xA0 | ((drive & 1) << 4));
  // Tests bit 4 of the map shifted by the drive number, e.g. drive 1 tests bit 5.
  in.irDriveRegs.bCommandReg =
      ((version.bIDEDeviceMap >> drive) & 0x10) ? kIdeAtapiIdentify : kIdeAtaIdentify;
  in.bDriveNumber = static_cast<BYTE>(drive);
  std::vector<uint8_t> out(sizeof(SENDCMDOUTPARAMS) + kIdentifySize, 0);
  // Both lengths leave out the one-byte bBuffer placeholder each struct ends with; the output is
  // sized for the header plus 512 identify bytes.
  if (!::DeviceIoControl(h, SMART_RCV_DRIVE_DATA, &in, sizeof in - 1, out.data(),
                         static_cast<DWORD>(out.size() - 1), &got, nullptr))
    return {};
  const auto* params = reinterpret_cast<const SENDCMDOUTPARAMS*>(out.data());
  // The 512 bytes after the output header are the drive's answer.
  return std::vector<uint8_t>(params->bBuffer, params->bBuffer + kIdentifySize);
}

// Drives 0 to 15 are tried; missing drives and drives that do not answer SMART are skipped, and
// the share mode comes from the method QueryDisks chose.
void SmartDrives(DWORD share, std::vector<DiskAnswer>& answers) {
  for (int drive = 0; drive < 16; ++drive) {
    win::ScopedHandle h =
        OpenDevice(DeviceName(L"\\\\.\\PhysicalDrive", drive), GENERIC_READ | GENERIC_WRITE, share);
    if (!h.valid()) continue;
    DiskAnswer a;
    a.identify = SmartIdentify(h.get(), drive);
    if (!a.identify.empty()) answers.push_back(std::move(a));
  }
}

// Asks each of controllers 0 to 15 for its first two drives through the SCSI miniport
// pass-through.
void MiniportDrives(std::vector<DiskAnswer>& answers) {
  for (int controller = 0; controller < 16; ++controller) {
    win::ScopedHandle h =
        OpenDevice(DeviceName(L"\\\\.\\Scsi", controller, L":"), GENERIC_READ | GENERIC_WRITE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!h.valid()) continue;
    for (int drive = 0; drive < 2; ++drive) {
      const DWORD out_size = sizeof(SENDCMDOUTPARAMS) + kIdentifySize;
      // One buffer serves as input and output: the header, then room for SENDCMDOUTPARAMS plus 512
      // bytes, which also covers the smaller input parameters.
      std::vector<uint8_t> buffer(sizeof(SrbIoControl) + out_size, 0);
      auto* srb = reinterpret_cast<SrbIoControl*>(buffer.data());
      srb->HeaderLength = sizeof(SrbIoControl);
      // Exactly eight bytes are copied, with no terminator, filling the field.
      std::memcpy(srb->Signature, "SCSIDISK", 8);
      srb->Timeout = 10000;
      srb->ControlCode = kIoctlScsiMiniportIdentify;
      // Length counts the bytes after the header.
      srb->Length = out_size;
      auto* in = reinterpret_cast<SENDCMDINPARAMS*>(buffer.data() + sizeof(SrbIoControl));
      in->irDriveRegs.bCommandReg = kIdeAtaIdentify;
      in->bDriveNumber = static_cast<BYTE>(drive);
      DWORD got = 0;
      // The input is the header plus SENDCMDINPARAMS without its one-byte placeholder.
      if (!::DeviceIoControl(h.get(), kIoctlScsiMiniport, buffer.data(),
                             sizeof(SrbIoControl) + sizeof(SENDCMDINPARAMS) - 1, buffer.data(),
                             static_cast<DWORD>(buffer.size()), &got, nullptr))
        continue;
      // The output parameters start right after the header in the same buffer.
      const auto* out =
          reinterpret_cast<const SENDCMDOUTPARAMS*>(buffer.data() + sizeof(SrbIoControl));
      // A drive that is not there leaves the model text empty.
      if (out->bBuffer[27 * 2] == 0 && out->bBuffer[27 * 2 + 1] == 0) continue;
      DiskAnswer a;
      a.identify.assign(out->bBuffer, out->bBuffer + kIdentifySize);
      answers.push_back(std::move(a));
    }
  }
}

// Reads NUL-terminated text at offset and also stops at got; offset 0 means the field is absent,
// and offset 40 with got 60 and no NUL copies 20 bytes.
std::string DescriptorText(const std::vector<uint8_t>& d, DWORD got, DWORD offset) {
  std::string s;
  if (offset == 0 || offset >= got) return s;
  for (DWORD i = offset; i < got && d[i] != 0; ++i) s.push_back(static_cast<char>(d[i]));
  return s;
}

// Uses the storage property query, opened with zero access, to get product and serial texts
// instead of IDENTIFY data.
void StorageDrives(std::vector<DiskAnswer>& answers) {
  for (int drive = 0; drive < 16; ++drive) {
    win::ScopedHandle h = OpenDevice(DeviceName(L"\\\\.\\PhysicalDrive", drive), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!h.valid()) continue;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_DESCRIPTOR_HEADER header{};
    DWORD got = 0;
    // The first call reads only the header to learn the full descriptor size; sizes below the
    // descriptor or above 64 KiB are skipped.
    if (!::DeviceIoControl(h.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &header,
                           sizeof header, &got, nullptr) ||
        header.Size < sizeof(STORAGE_DEVICE_DESCRIPTOR) || header.Size > 65536)
      continue;
    std::vector<uint8_t> d(header.Size, 0);
    // The second call fetches the whole descriptor; got bounds the text reads below.
    if (!::DeviceIoControl(h.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, d.data(),
                           header.Size, &got, nullptr) ||
        got < sizeof(STORAGE_DEVICE_DESCRIPTOR))
      continue;
    const auto* desc = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(d.data());
    DiskAnswer a;
    a.product = DescriptorText(d, got, desc->ProductIdOffset);
    a.serial = DescriptorText(d, got, desc->SerialNumberOffset);
    answers.push_back(std::move(a));
  }
}

// Releases a COM interface when it goes out of scope.
struct ComRelease {
  // Null is skipped, so an empty ComPtr can be destroyed.
  void operator()(IUnknown* p) const {
    if (p) p->Release();
  }
};
// A unique_ptr with ComRelease calls Release once when it goes out of scope; the T pointer
// converts to IUnknown* at that call.
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease>;

// COM for the calling thread. A thread that already lives in another
// apartment can still use WMI; only a start that succeeded is undone.
class ComScope {
 public:
  ComScope() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    started_ = SUCCEEDED(hr);
    usable_ = started_ || hr == RPC_E_CHANGED_MODE;
  }
  ~ComScope() {
    if (started_) ::CoUninitialize();
  }
  // Not copyable, so CoUninitialize cannot run twice for one start.
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool usable() const { return usable_; }

 private:
  bool started_ = false;
  bool usable_ = false;
};

class Bstr {
 public:
  explicit Bstr(std::u16string_view s)
      : b_(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()),
                               static_cast<UINT>(s.size()))) {}
  ~Bstr() { ::SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }

 private:
  BSTR b_;
};

// Returns the number of values kept, or the code of the first failing step: instance creation,
// connection, security or query.
int RunWmi(std::u16string_view wql, std::u16string_view property, int max_count,
           const std::function<bool(std::u16string&)>& keep, std::vector<std::u16string>& out) {
  IWbemLocator* raw_locator = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&raw_locator))))
    return kWmiComUnavailable;
  ComPtr<IWbemLocator> locator(raw_locator);

  IWbemServices* raw_services = nullptr;
  // Connects to this namespace as the current user, since user, password and authority are null.
  Bstr name(u"ROOT\\CIMV2");
  if (FAILED(locator->ConnectServer(name.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                    &raw_services)))
    return kWmiConnectFailed;
  ComPtr<IWbemServices> services(raw_services);

  // Sets authentication and impersonation on the proxy before any call goes through it.
  if (FAILED(::CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                 EOAC_NONE)))
    return kWmiSecurityFailed;

  IEnumWbemClassObject* raw_enum = nullptr;
  Bstr language(u"WQL");
  Bstr query(wql);
  // Forward-only and return-immediately let the enumerator stream results without keeping them for
  // rewinding.
  if (FAILED(services->ExecQuery(language.get(), query.get(),
                                 WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 &raw_enum)))
    return kWmiQueryFailed;
  ComPtr<IEnumWbemClassObject> objects(raw_enum);

  const std::wstring prop(property.begin(), property.end());
  int kept = 0;
  // Stops after max_count kept values, and values that keep rejects do not count; a max_count of 0
  // or less reads nothing.
  while (kept < max_count) {
    IWbemClassObject* raw_object = nullptr;
    ULONG returned = 0;
    // Waits with no timeout for each object; an error or an empty return ends the loop.
    if (FAILED(objects->Next(WBEM_INFINITE, 1, &raw_object, &returned)) || returned == 0) break;
    ComPtr<IWbemClassObject> object(raw_object);
    VARIANT value;
    ::VariantInit(&value);
    // Only non-null string values are passed on; other types are skipped.
    if (SUCCEEDED(object->Get(prop.c_str(), 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
        value.bstrVal != nullptr) {
      std::u16string text = win::U(value.bstrVal, ::SysStringLen(value.bstrVal));
      // keep may edit text before it is stored.
      if (keep(text)) {
        out.push_back(std::move(text));
        ++kept;
      }
    }
    ::VariantClear(&value);
  }
  return kept;
}

}  // namespace

// __get_cpuid returns 0 for a leaf above the processor's highest one, so false means unsupported;
// other architectures always get false.
bool Cpuid(uint32_t leaf, CpuidRegisters& out) {
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
  out = {a, b, c, d};
  return true;
#else
  (void)leaf;
  (void)out;
  return false;
#endif
}

// Runs one of four methods; SmartShared differs from SmartReadWrite only by adding
// FILE_SHARE_DELETE.
std::vector<DiskAnswer> QueryDisks(DiskQuery query) {
  std::vector<DiskAnswer> answers;
  switch (query) {
    case DiskQuery::SmartReadWrite:
      SmartDrives(FILE_SHARE_READ | FILE_SHARE_WRITE, answers);
      break;
    case DiskQuery::ScsiMiniport:
      MiniportDrives(answers);
      break;
    case DiskQuery::StorageProperty:
      StorageDrives(answers);
      break;
    case DiskQuery::SmartShared:
      SmartDrives(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, answers);
      break;
  }
  return answers;
}

// The COM scope covers one query, and any exception is turned into the number of entries in out.
int WmiSelect(std::u16string_view wql, std::u16string_view property, int max_count,
              const std::function<bool(std::u16string&)>& keep, std::vector<std::u16string>& out) {
  ComScope com;
  if (!com.usable()) return kWmiComUnavailable;
  try {
    return RunWmi(wql, property, max_count, keep, out);
  } catch (...) {
    // What the values kept so far say is still good; the rest is lost.
    return static_cast<int>(out.size());
  }
}

// Returns the bytes the driver wrote, or empty on failure; the buffer has room for 64.
std::vector<uint8_t> PermanentAddress(std::u16string_view device_path) {
  const std::wstring path = win::W(device_path);
  win::ScopedHandle h = OpenDevice(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!h.valid()) return {};
  ULONG oid = kOid8023PermanentAddress;
  uint8_t address[64] = {};
  DWORD got = 0;
  if (!::DeviceIoControl(h.get(), kIoctlNdisQueryGlobalStats, &oid, sizeof oid, address,
                         sizeof address, &got, nullptr))
    return {};
  return std::vector<uint8_t>(address, address + got);
}

// The function is looked up by name, so a system without it gives false instead of failing to
// load; the process machine code is ignored.
bool NativeMachine(uint16_t& native_machine) {
  using Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return false;
  auto fn =
      reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(kernel32, "IsWow64Process2")));
  USHORT process = 0, native = 0;
  if (fn == nullptr || !fn(::GetCurrentProcess(), &process, &native)) return false;
  native_machine = native;
  return true;
}

std::vector<std::vector<uint8_t>> AdapterAddresses() {
  std::vector<std::vector<uint8_t>> out;
  // Starts with room for 16 records; on ERROR_BUFFER_OVERFLOW, GetAdaptersInfo sets size to what
  // it needs.
  ULONG size = 16 * sizeof(IP_ADAPTER_INFO);
  std::unique_ptr<uint8_t[]> buffer;
  DWORD result = ERROR_BUFFER_OVERFLOW;
  // At most three tries, since the needed size can change between calls.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique<uint8_t[]>(size);
    result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()), &size);
  }
  if (result != ERROR_SUCCESS) return out;
  // The records form a list linked through Next inside the buffer.
  for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()); a != nullptr; a = a->Next) {
    // Length is capped at the array size so the copy never reads past Address.
    const UINT length = a->AddressLength < MAX_ADAPTER_ADDRESS_LENGTH ? a->AddressLength
                                                                      : MAX_ADAPTER_ADDRESS_LENGTH;
    out.emplace_back(a->Address, a->Address + length);
  }
  return out;
}

}  // namespace platform
