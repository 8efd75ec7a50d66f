// Active remote-access connections through RasEnumConnectionsW of
// rasapi32.dll, loaded from the system folder when first needed (the
// installer does not link it: most runs never ask, and a missing library
// must not stop the program from starting).
#include "platform/win/win32.h"

#include <ras.h>

#include <vector>

#include "platform/library.h"
#include "platform/ras.h"
#include "platform/system_info.h"

namespace platform {
namespace {

// raserror.h: the buffer cannot hold every connection.
constexpr DWORD kRasBufferTooSmall = 603;

// The structure as Windows XP knows it; later versions accept its size.
using RasConn = RASCONNW;  // a macro for "struct tagRASCONNW"
using RasEnumConnectionsFn = DWORD(WINAPI*)(RasConn*, DWORD*, DWORD*);

RasEnumConnectionsFn EnumFunction() {
  static const RasEnumConnectionsFn fn = [] {
    static Library library;
    if (library.Load(SystemFolder() + u"\\rasapi32.dll") != 0) return RasEnumConnectionsFn{};
    return reinterpret_cast<RasEnumConnectionsFn>(library.Symbol("RasEnumConnectionsW"));
  }();
  return fn;
}

std::u16string Text(const WCHAR* s, size_t capacity) {
  size_t n = 0;
  while (n < capacity && s[n] != 0) ++n;
  return win::U(s, n);
}

}  // namespace

bool ActiveRasConnections(std::vector<RasConnection>& connections) {
  connections.clear();
  const RasEnumConnectionsFn enumerate = EnumFunction();
  if (!enumerate) return false;
  std::vector<RasConn> buffer(1);
  DWORD result = 0, count = 0;
  // Connections may appear between the calls: a few rounds of growing.
  for (int round = 0; round < 4; ++round) {
    buffer[0].dwSize = sizeof(RasConn);
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(RasConn));
    count = 0;
    result = enumerate(buffer.data(), &bytes, &count);
    if (result != kRasBufferTooSmall) break;
    const size_t needed = (bytes + sizeof(RasConn) - 1) / sizeof(RasConn);
    buffer.assign(needed > buffer.size() ? needed : buffer.size() + 1, RasConn{});
  }
  if (result != 0) return false;
  if (count > buffer.size()) count = static_cast<DWORD>(buffer.size());
  for (DWORD i = 0; i < count; ++i)
    connections.push_back({Text(buffer[i].szEntryName, RAS_MaxEntryName + 1),
                           Text(buffer[i].szDeviceType, RAS_MaxDeviceType + 1)});
  return true;
}

}  // namespace platform
