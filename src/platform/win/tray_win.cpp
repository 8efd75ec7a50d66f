// The notification-area icon on Windows: Shell_NotifyIconW. The icon is
// loaded at the small-icon size from the executable's resources and kept
// until the icon is removed (or replaced by a failed add), so none is leaked
// and the shell never holds a destroyed one.
#include "platform/win/win32.h"

#include <shellapi.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/threads.h"
#include "platform/tray.h"

namespace platform {
namespace {

using IconKey = std::pair<HWND, UINT>;

struct LoadedIcons {
  platform::Mutex mutex;
  std::map<IconKey, HICON> icons;
};

LoadedIcons& Icons() {
  static LoadedIcons icons;
  return icons;
}

HWND Hwnd(WindowHandle w) { return reinterpret_cast<HWND>(w); }

NOTIFYICONDATAW Data(WindowHandle owner, uint32_t id) {
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof(data);
  data.hWnd = Hwnd(owner);
  data.uID = id;
  return data;
}

// Copies `text` cut to the buffer's length less its terminating NUL.
template <size_t N>
void Copy(wchar_t (&buffer)[N], std::u16string_view text) {
  const std::u16string_view cut = CutTrayText(text, N - 1);
  std::copy(cut.begin(), cut.end(), buffer);
  buffer[cut.size()] = L'\0';
}

}  // namespace

bool AddTrayIcon(const TrayIconSpec& spec) {
  if (!::IsWindow(Hwnd(spec.owner)) || spec.iconResource > 0xFFFF) return false;
  HICON icon = static_cast<HICON>(::LoadImageW(
      ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(spec.iconResource), IMAGE_ICON,
      ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (!icon) return false;
  NOTIFYICONDATAW data = Data(spec.owner, spec.id);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = spec.callbackMessage;
  data.hIcon = icon;
  static_assert(sizeof(data.szTip) / sizeof(data.szTip[0]) == kTrayTipMax + 1);
  Copy(data.szTip, spec.tip);
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) {
    ::DestroyIcon(icon);
    return false;
  }
  LoadedIcons& loaded = Icons();
  std::lock_guard lock(loaded.mutex);
  HICON& slot = loaded.icons[{Hwnd(spec.owner), spec.id}];
  if (slot) ::DestroyIcon(slot);  // left by an icon the shell dropped on its own
  slot = icon;
  return true;
}

bool SetTrayTip(WindowHandle owner, uint32_t id, std::u16string_view tip) {
  NOTIFYICONDATAW data = Data(owner, id);
  data.uFlags = NIF_TIP;
  Copy(data.szTip, tip);
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool ShowTrayBalloon(WindowHandle owner, uint32_t id, std::u16string_view title,
                     std::u16string_view text, uint32_t timeoutMs) {
  NOTIFYICONDATAW data = Data(owner, id);
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  data.uTimeout = timeoutMs;
  static_assert(sizeof(data.szInfoTitle) / sizeof(wchar_t) == kTrayBalloonTitleMax + 1);
  static_assert(sizeof(data.szInfo) / sizeof(wchar_t) == kTrayBalloonTextMax + 1);
  Copy(data.szInfoTitle, title);
  Copy(data.szInfo, text);
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool RemoveTrayIcon(WindowHandle owner, uint32_t id) {
  NOTIFYICONDATAW data = Data(owner, id);
  const bool removed = ::Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
  // The shell no longer shows it either way (removed now, or gone before).
  LoadedIcons& loaded = Icons();
  std::lock_guard lock(loaded.mutex);
  auto it = loaded.icons.find({Hwnd(owner), id});
  if (it != loaded.icons.end()) {
    ::DestroyIcon(it->second);
    loaded.icons.erase(it);
  }
  return removed;
}

}  // namespace platform
