// The clipboard seam and the conversion check's clipboard step against the
// real clipboard: the test puts a text there with the Win32 API.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clipboard.h"
#include "telemetry/conversion.h"

namespace platform {
namespace {

// Puts `text` on the clipboard as CF_TEXT; false when this machine has no
// usable clipboard (Wine without a display).
bool SetClipboardText(const std::string& text) {
  if (!::OpenClipboard(nullptr)) return false;
  bool ok = false;
  if (::EmptyClipboard()) {
    if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
      if (void* p = ::GlobalLock(block)) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        ::GlobalUnlock(block);
        ok = ::SetClipboardData(CF_TEXT, block) != nullptr;
      }
      if (!ok) ::GlobalFree(block);
    }
  }
  ::CloseClipboard();
  return ok;
}

#define SET_CLIPBOARD_OR_SKIP(text)                                              \
  do {                                                                           \
    if (!SetClipboardText(text)) GTEST_SKIP() << "no clipboard on this machine"; \
  } while (0)

TEST(ClipboardWin, ReadsTheTextBackAndClosesTheClipboard) {
  SET_CLIPBOARD_OR_SKIP("clipboard \xD6\xD0 text");
  std::string text;
  ASSERT_TRUE(ReadClipboardAnsiText(text));
  EXPECT_EQ(text, "clipboard \xD6\xD0 text");
  // Closed again: another program can open it.
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::CloseClipboard();

  SET_CLIPBOARD_OR_SKIP(std::string(kClipboardTextLimit + 1000, 'x'));
  ASSERT_TRUE(ReadClipboardAnsiText(text));
  EXPECT_EQ(text.size(), kClipboardTextLimit);
}

// A thread's start routine (stdcall on i686, hence no lambda): whether the
// clipboard could be read, into *out.
DWORD WINAPI TryToRead(void* out) {
  std::string text;
  *static_cast<bool*>(out) = ReadClipboardAnsiText(text);
  return 0;
}

TEST(ClipboardWin, HeldByAnotherWindowCannotBeRead) {
  SET_CLIPBOARD_OR_SKIP("abc");
  // A window of this thread holds the clipboard open; another thread tries
  // to read it.
  HWND window = ::CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(::OpenClipboard(window));
  bool read = true;
  HANDLE thread = ::CreateThread(nullptr, 0, TryToRead, &read, 0, nullptr);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  ::CloseClipboard();
  ::DestroyWindow(window);
  EXPECT_FALSE(read);
  // Once it is let go, the text can be read.
  std::string text;
  EXPECT_TRUE(ReadClipboardAnsiText(text));
  EXPECT_EQ(text, "abc");
}

TEST(ClipboardWin, ClickIdsFromTheClipboardJson) {
  SET_CLIPBOARD_OR_SKIP(R"({"cfBdVid":"abc","bdVid":"x"})");
  std::u16string clickId, vid;
  ASSERT_TRUE(telemetry::ClickIdsFromClipboard(u"cfBdVid", u"bdVid", clickId, vid));
  EXPECT_EQ(clickId, u"abc");
  EXPECT_EQ(vid, u"x");
  SET_CLIPBOARD_OR_SKIP("not json");
  EXPECT_FALSE(telemetry::ClickIdsFromClipboard(u"cfBdVid", u"bdVid", clickId, vid));
}

}  // namespace
}  // namespace platform
