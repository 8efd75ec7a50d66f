// The probes of named objects, pipes, the session and remote-access
// connections against real objects this test creates.
#include <windows.h>

#include <gtest/gtest.h>
// <sddl.h> needs <windows.h> before it.
#include <sddl.h>

#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/kernel_objects.h"
#include "platform/ras.h"
#include "platform/system_info.h"

namespace platform {
namespace {

std::wstring Name(const wchar_t* base) {
  return std::wstring(base) + L"-" + std::to_wstring(::GetCurrentProcessId());
}
std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// Security attributes whose access list grants nobody anything.
class NoAccess {
 public:
  NoAccess() {
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P", SDDL_REVISION_1, &sd_, nullptr);
    sa_.nLength = sizeof sa_;
    sa_.lpSecurityDescriptor = sd_;
    sa_.bInheritHandle = FALSE;
  }
  ~NoAccess() { ::LocalFree(sd_); }
  SECURITY_ATTRIBUTES* get() { return &sa_; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  SECURITY_ATTRIBUTES sa_{};
};

TEST(ObjectProbesWin, MutexEventSemaphore) {
  const std::wstring mutex = Name(L"zentrel-probe-mutex");
  const std::wstring event = Name(L"zentrel-probe-event");
  const std::wstring semaphore = Name(L"zentrel-probe-semaphore");
  HANDLE m = ::CreateMutexW(nullptr, FALSE, mutex.c_str());
  HANDLE e = ::CreateEventW(nullptr, TRUE, FALSE, event.c_str());
  HANDLE s = ::CreateSemaphoreW(nullptr, 0, 1, semaphore.c_str());
  ASSERT_TRUE(m && e && s);
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Mutex, U16(mutex)), ObjectOpen::Opened);
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Event, U16(event)), ObjectOpen::Opened);
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Semaphore, U16(semaphore)), ObjectOpen::Opened);
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Mutex, U16(Name(L"zentrel-probe-none"))),
            ObjectOpen::Absent);
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Event, U16(Name(L"zentrel-probe-none"))),
            ObjectOpen::Absent);
  // Another kind of object under the name.
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Mutex, U16(event)), ObjectOpen::Failed);
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Semaphore, U16(mutex)), ObjectOpen::Failed);
  ::CloseHandle(m);
  ::CloseHandle(e);
  ::CloseHandle(s);
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Mutex, U16(mutex)), ObjectOpen::Absent);
}

TEST(ObjectProbesWin, ObjectThatRefusesFullAccess) {
  NoAccess none;
  const std::wstring name = Name(L"zentrel-probe-locked");
  HANDLE m = ::CreateMutexW(none.get(), FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ProbeNamedObject(NamedObjectType::Mutex, U16(name)), ObjectOpen::Denied);
  ::CloseHandle(m);
}

// Wine's pipes ignore the client's quality of service: every server may
// impersonate every client there.
bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The pipe's server sees the probe connect; it may learn who called but not
// act as the caller.
TEST(ObjectProbesWin, NamedPipeWithoutImpersonation) {
  const std::wstring path = L"\\\\.\\pipe\\" + Name(L"zentrel-probe-pipe");
  EXPECT_EQ(ProbeNamedPipe(U16(path)), ObjectOpen::Absent);

  HANDLE pipe = ::CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   512, 512, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  bool impersonated = false;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  std::thread server([&] {
    // The probe may have come and gone already (ERROR_NO_DATA): its
    // connection's security is still there to ask for.
    ::ConnectNamedPipe(pipe, nullptr);
    if (!::ImpersonateNamedPipeClient(pipe)) return;
    HANDLE token = nullptr;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
      DWORD size = 0;
      impersonated =
          ::GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size);
      ::CloseHandle(token);
    }
    ::RevertToSelf();
  });
  // One instance, served by the thread: wait until it listens.
  for (int i = 0; i < 200 && !::WaitNamedPipeW(path.c_str(), 10); ++i) {
  }
  EXPECT_EQ(ProbeNamedPipe(U16(path)), ObjectOpen::Opened);
  server.join();
  std::printf("server impersonated: %s, level %d\n", impersonated ? "yes" : "no",
              static_cast<int>(level));
  if (impersonated && !UnderWine()) {
    EXPECT_LE(level, SecurityIdentification);
  }
  ::CloseHandle(pipe);
  EXPECT_EQ(ProbeNamedPipe(U16(path)), ObjectOpen::Absent);
}

TEST(ObjectProbesWin, SessionOfTheOwnProcess) {
  uint32_t id = 0xFFFFFFFF;
  ASSERT_TRUE(CurrentSessionId(id));
  DWORD expected = 0;
  ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &expected));
  EXPECT_EQ(id, expected);
}

TEST(RasWin, EnumerationAnswersWithoutCrashing) {
  std::vector<RasConnection> connections;
  const bool listed = ActiveRasConnections(connections);
  std::printf("remote-access connections: %s, %zu\n", listed ? "listed" : "cannot be listed",
              connections.size());
  if (!listed) {
    EXPECT_TRUE(connections.empty());
  }
  for (const auto& c : connections) EXPECT_FALSE(c.deviceType.empty());
}

}  // namespace
}  // namespace platform
