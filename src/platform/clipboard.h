// The text on the clipboard. On Windows the clipboard is opened without an
// owner window, its CF_TEXT copied and the clipboard closed at once; the
// simulated machine answers from its description's "clipboard" member.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Clipboard text the installer reads at most: a larger text is cut there.
inline constexpr size_t kClipboardTextLimit = 64 * 1024;

// The clipboard's text in the system code page (without its terminating
// zero), at most `max_bytes` of it. False when the clipboard cannot be opened
// (another program holds it) or holds no text.
bool ReadClipboardAnsiText(std::string& text, size_t max_bytes = kClipboardTextLimit);

}  // namespace platform
