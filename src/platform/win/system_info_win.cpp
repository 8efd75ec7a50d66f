// System information on Windows.
#include "platform/win/win32.h"

#include <objbase.h>

#include "platform/system_info.h"

namespace platform {
namespace {

WindowsVersion FromInfo(const OSVERSIONINFOEXW& info) {
  WindowsVersion v;
  v.major = info.dwMajorVersion;
  v.minor = info.dwMinorVersion;
  v.build = info.dwBuildNumber;
  v.service_pack_major = info.wServicePackMajor;
  v.service_pack_minor = info.wServicePackMinor;
  v.csd_version = win::U(info.szCSDVersion);
  v.product_type = info.wProductType;
  return v;
}

std::u16string FromBuffer(UINT(WINAPI* get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = get(buffer, MAX_PATH + 1);
  return (n == 0 || n > MAX_PATH) ? std::u16string() : win::U(buffer, n);
}

}  // namespace

WindowsVersion ReportedWindowsVersion() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#pragma GCC diagnostic pop
  return FromInfo(info);
}

WindowsVersion TrueWindowsVersion() {
  // RtlGetVersion is not subject to the manifest's compatibility list.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    auto fn = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (fn && fn(&info) == 0) return FromInfo(info);
  }
  return ReportedWindowsVersion();
}

Architecture NativeArchitecture() {
  SYSTEM_INFO si;
  ::GetNativeSystemInfo(&si);
  return static_cast<Architecture>(si.wProcessorArchitecture);
}

bool IsWow64Process() {
  BOOL wow = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow) && wow;
}

uint32_t ProcessorCount() {
  SYSTEM_INFO si;
  ::GetSystemInfo(&si);
  return si.dwNumberOfProcessors;
}

Guid NewGuid() {
  GUID g{};
  Guid out;
  if (FAILED(::CoCreateGuid(&g))) return out;
  out.data1 = g.Data1;
  out.data2 = g.Data2;
  out.data3 = g.Data3;
  for (int i = 0; i < 8; ++i) out.data4[i] = g.Data4[i];
  return out;
}

bool Is64BitWindows() { return sizeof(void*) == 8 || IsWow64Process(); }

std::u16string WindowsFolder() { return FromBuffer(::GetWindowsDirectoryW); }
std::u16string SystemFolder() { return FromBuffer(::GetSystemDirectoryW); }
std::u16string SystemWow64Folder() { return FromBuffer(::GetSystemWow64DirectoryW); }

std::u16string TempFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  return (n == 0 || n > MAX_PATH + 1) ? std::u16string() : win::U(buffer, n);
}

std::u16string ComputerName() {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  return ::GetComputerNameW(buffer, &n) ? win::U(buffer, n) : std::u16string();
}

std::u16string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win::U(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::u16string EnvironmentVariable(std::u16string_view name) {
  const std::wstring n = win::W(name);
  DWORD size = ::GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  DWORD got = ::GetEnvironmentVariableW(n.c_str(), value.data(), size);
  if (got == 0 || got >= size) return {};
  return win::U(value.data(), got);
}

std::u16string ExpandEnvironment(std::u16string_view text) {
  const std::wstring in = win::W(text);
  DWORD size = ::ExpandEnvironmentStringsW(in.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring out(size, L'\0');
  DWORD got = ::ExpandEnvironmentStringsW(in.c_str(), out.data(), size);
  if (got == 0 || got > size) return {};
  return win::U(out.data(), got - 1);  // the count includes the terminator
}

std::u16string CommandLineTail(int, char**) {
  const wchar_t* p = ::GetCommandLineW();
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) {
    }
    if (*p == L'"') ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return win::U(p);
}

uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

uint32_t TickCount() { return ::GetTickCount(); }
uint64_t TickCount64() { return ::GetTickCount64(); }
uint32_t SystemCodePage() { return ::GetACP(); }
uint16_t UserDefaultUILanguage() { return ::GetUserDefaultUILanguage(); }

}  // namespace platform
