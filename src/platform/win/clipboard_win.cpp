// The clipboard's CF_TEXT: opened without an owner window and closed as soon
// as the text is copied, so that other programs are not kept waiting.
#include "platform/win/win32.h"

#include <cstring>

#include "platform/clipboard.h"

namespace platform {

bool ReadClipboardAnsiText(std::string& text, size_t max_bytes) {
  text.clear();
  if (!::OpenClipboard(nullptr)) return false;
  bool ok = false;
  if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(::GlobalLock(data))) {
      // The block may be larger than the text, never smaller than its
      // allocation: the text ends at its zero or at the block's end.
      const size_t block = ::GlobalSize(data);
      const size_t limit = block < max_bytes ? block : max_bytes;
      const void* zero = std::memchr(p, 0, limit);
      text.assign(p, zero ? static_cast<const char*>(zero) - p : limit);
      ::GlobalUnlock(data);
      ok = true;
    }
  }
  ::CloseClipboard();
  return ok;
}

}  // namespace platform
