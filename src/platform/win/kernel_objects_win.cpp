// Named sections and events on Windows: kernel32 objects, and the probes of
// named objects and pipes.
#include "platform/win/win32.h"
// <sddl.h> needs <windows.h> before it.
#include <sddl.h>

#include "platform/errors.h"
#include "platform/kernel_objects.h"

namespace platform {

using win::ScopedHandle;
using win::W;

namespace {

// What any process of any user may do with an event open to everyone: open it
// by name to set, reset and wait for it (EVENT_MODIFY_STATE | SYNCHRONIZE).
// Its owner, the system and administrators keep full access. A null access
// list would also let anyone take the object over (change its access list or
// owner), which nobody needs.
constexpr wchar_t kOpenEventSddl[] = L"D:(A;;0x00100002;;;WD)(A;;GA;;;OW)(A;;GA;;;SY)(A;;GA;;;BA)";

class ScopedLocal {
 public:
  ScopedLocal() = default;
  ~ScopedLocal() {
    if (p_ != nullptr) ::LocalFree(p_);
  }
  ScopedLocal(const ScopedLocal&) = delete;
  ScopedLocal& operator=(const ScopedLocal&) = delete;
  PSECURITY_DESCRIPTOR* receive() { return &p_; }
  PSECURITY_DESCRIPTOR get() const { return p_; }

 private:
  PSECURITY_DESCRIPTOR p_ = nullptr;
};

}  // namespace

struct NamedSection::Impl {
  ScopedHandle handle{nullptr};
  void* view = nullptr;
  bool already_existed = false;

  void Release() {
    if (view != nullptr) ::UnmapViewOfFile(view);
    view = nullptr;
    handle.Reset();
    already_existed = false;
  }
};

NamedSection::NamedSection() : impl_(std::make_unique<Impl>()) {}
NamedSection::~NamedSection() { impl_->Release(); }

int NamedSection::Create(std::u16string_view name, size_t size) {
  impl_->Release();
  // An empty name would make an unnamed section, which is not what a caller
  // of this class wants.
  if (name.empty() || size == 0) return kErrorInvalidParameter;
  const uint64_t size64 = size;
  HANDLE h = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                  static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64),
                                  W(name).c_str());
  if (h == nullptr) return static_cast<int>(::GetLastError());
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  ScopedHandle handle(h);
  void* view = ::MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (view == nullptr) return static_cast<int>(::GetLastError());
  impl_->handle = std::move(handle);
  impl_->view = view;
  impl_->already_existed = existed;
  return 0;
}

bool NamedSection::already_existed() const { return impl_->already_existed; }
void* NamedSection::data() const { return impl_->view; }
void NamedSection::Release() { impl_->Release(); }

struct NamedEvent::Impl {
  ScopedHandle handle{nullptr};
  bool already_existed = false;
};

NamedEvent::NamedEvent() : impl_(std::make_unique<Impl>()) {}
NamedEvent::~NamedEvent() = default;

int NamedEvent::Create(std::u16string_view name, bool manual_reset, bool initially_signalled,
                       bool open_to_everyone) {
  Close();
  if (name.empty()) return kErrorInvalidParameter;
  ScopedLocal descriptor;
  SECURITY_ATTRIBUTES attributes{};
  if (open_to_everyone) {
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kOpenEventSddl, SDDL_REVISION_1,
                                                                descriptor.receive(), nullptr))
      return static_cast<int>(::GetLastError());
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor.get();
    attributes.bInheritHandle = FALSE;
  }
  HANDLE h = ::CreateEventW(open_to_everyone ? &attributes : nullptr, manual_reset,
                            initially_signalled, W(name).c_str());
  if (h == nullptr) return static_cast<int>(::GetLastError());
  impl_->already_existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  impl_->handle = ScopedHandle(h);
  return 0;
}

int NamedEvent::Open(std::u16string_view name) {
  Close();
  if (name.empty()) return kErrorInvalidParameter;
  HANDLE h = ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, W(name).c_str());
  if (h == nullptr) return static_cast<int>(::GetLastError());
  impl_->already_existed = true;
  impl_->handle = ScopedHandle(h);
  return 0;
}

bool NamedEvent::already_existed() const { return impl_->already_existed; }
bool NamedEvent::IsOpen() const { return impl_->handle.valid(); }
bool NamedEvent::Set() { return IsOpen() && ::SetEvent(impl_->handle.get()) != 0; }
bool NamedEvent::Reset() { return IsOpen() && ::ResetEvent(impl_->handle.get()) != 0; }

bool NamedEvent::IsSignalled() {
  return IsOpen() && ::WaitForSingleObject(impl_->handle.get(), 0) == WAIT_OBJECT_0;
}

void NamedEvent::Close() {
  impl_->handle.Reset();
  impl_->already_existed = false;
}

namespace {

ObjectOpen OpenResult(HANDLE h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return ObjectOpen::Opened;
  }
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
      return ObjectOpen::Absent;
    case ERROR_ACCESS_DENIED:
      return ObjectOpen::Denied;
    default:
      return ObjectOpen::Failed;
  }
}

}  // namespace

ObjectOpen ProbeNamedObject(NamedObjectType type, std::u16string_view name) {
  const std::wstring w = W(name);
  switch (type) {
    case NamedObjectType::Mutex:
      return OpenResult(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, w.c_str()));
    case NamedObjectType::Event:
      return OpenResult(::OpenEventW(EVENT_ALL_ACCESS, FALSE, w.c_str()));
    case NamedObjectType::Semaphore:
      return OpenResult(::OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, w.c_str()));
  }
  return ObjectOpen::Failed;
}

ObjectOpen ProbeNamedPipe(std::u16string_view path) {
  // Without the quality-of-service flags a client of a pipe grants its
  // server impersonation: the pipe's owner could act as the elevated
  // installer. Identification lets it learn who called and nothing more.
  return OpenResult(::CreateFileW(
      W(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
}

bool CurrentSessionId(uint32_t& id) {
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return false;
  id = session;
  return true;
}

}  // namespace platform
