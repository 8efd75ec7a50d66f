#include "app/install_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <vector>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/kernel_objects.h"
#include "platform/system_info.h"
#include "platform/threads.h"

namespace app {
namespace {

// Lines kept while the file cannot be opened are bounded like the file.
constexpr size_t kMaxPendingBytes = static_cast<size_t>(kLogResetSize);
// Widths and precisions beyond a line's length only cost memory.
constexpr int kMaxFieldWidth = 512;

bool IsLeadByte(uint32_t code_page, unsigned char b) {
  switch (code_page) {
    case 932:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

struct Spec {
  bool left = false;
  std::string flags;  // as written, for the C library's number formatting
  int width = 0;
  int precision = -1;  // none
  enum class Size { Default, Char, Short, Long, LongLong, SizeT, Wide } size = Size::Default;
  bool long_double = false;
};

int ReadCount(const char*& p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    if (n <= kMaxFieldWidth) n = n * 10 + (*p - '0');
    ++p;
  }
  return n > kMaxFieldWidth ? kMaxFieldWidth : n;
}

void AppendPadded(std::string& out, std::string_view text, const Spec& spec) {
  const size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > text.size()
                         ? static_cast<size_t>(spec.width) - text.size()
                         : 0;
  if (!spec.left) out.append(pad, ' ');
  out.append(text);
  if (spec.left) out.append(pad, ' ');
}

// Numbers go through the C library with the caller's flags, width and
// precision; only the argument's size is chosen here.
template <typename T>
void AppendNumber(std::string& out, const Spec& spec, const char* size, char conversion, T value) {
  const std::string format = "%" + spec.flags + "*.*" + size + conversion;
  char small[128];
  const int n =
      std::snprintf(small, sizeof small, format.c_str(), spec.width, spec.precision, value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format.c_str(), spec.width, spec.precision, value);
  out.append(big.data(), static_cast<size_t>(n));
}

std::string WideText(const char16_t* text, const Spec& spec) {
  if (text == nullptr) return "(null)";
  size_t n = 0;
  // With a precision, read no further than it: the text need not end there.
  while ((spec.precision < 0 || n < static_cast<size_t>(spec.precision)) && text[n] != 0) ++n;
  std::string ansi = platform::ToAnsi(std::u16string_view(text, n));
  if (spec.precision >= 0)
    ansi.resize(CutPoint(ansi, static_cast<size_t>(spec.precision), platform::SystemCodePage()));
  return ansi;
}

}  // namespace

size_t CutPoint(std::string_view text, size_t max_bytes, uint32_t code_page) {
  if (text.size() <= max_bytes) return text.size();
  if (code_page == platform::kCodePageUtf8) {
    size_t i = max_bytes;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
  }
  size_t i = 0;
  while (i < max_bytes) {
    const size_t length = IsLeadByte(code_page, static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + length > max_bytes) break;
    i += length;
  }
  return i;
}

std::string FormatLogTextV(const char* format, va_list args) {
  std::string out;
  if (format == nullptr) return out;
  // Past the bound plus one character nothing more can show.
  const size_t stop_at = kLogLineMaxBytes + 4;
  const char* p = format;
  while (*p != 0 && out.size() <= stop_at) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const char* start = p++;
    Spec spec;
    while (*p != 0 && std::strchr("-+ #0", *p) != nullptr) {
      if (*p == '-') spec.left = true;
      spec.flags.push_back(*p++);
    }
    if (*p == '*') {
      ++p;
      const long long w = va_arg(args, int);
      if (w < 0) {
        spec.left = true;
        spec.flags.push_back('-');
      }
      spec.width = static_cast<int>(std::min<long long>(w < 0 ? -w : w, kMaxFieldWidth));
    } else {
      spec.width = ReadCount(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        const int prec = va_arg(args, int);
        spec.precision = prec < 0 ? -1 : std::min(prec, kMaxFieldWidth);
      } else {
        spec.precision = ReadCount(p);
      }
    }
    using Size = Spec::Size;
    if (p[0] == 'h' && p[1] == 'h') {
      spec.size = Size::Char;
      p += 2;
    } else if (p[0] == 'h') {
      spec.size = Size::Short;
      ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      spec.size = Size::LongLong;
      p += 2;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      spec.size = Size::LongLong;
      p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
    } else if (p[0] == 'l') {
      spec.size = Size::Long;
      ++p;
    } else if (p[0] == 'w') {
      spec.size = Size::Wide;
      ++p;
    } else if (p[0] == 'z' || p[0] == 'I') {
      spec.size = Size::SizeT;
      ++p;
    } else if (p[0] == 'L') {
      spec.long_double = true;
      ++p;
    }
    const char conversion = *p;
    if (conversion == 0) {
      out.append(start);  // an unfinished conversion stays as written
      break;
    }
    ++p;
    const bool wide = spec.size == Size::Long || spec.size == Size::Wide;
    switch (conversion) {
      case 'd':
      case 'i': {
        long long v;
        switch (spec.size) {
          case Size::Char:
            v = static_cast<signed char>(va_arg(args, int));
            break;
          case Size::Short:
            v = static_cast<short>(va_arg(args, int));
            break;
          case Size::Long:
            v = va_arg(args, long);
            break;
          case Size::LongLong:
            v = va_arg(args, long long);
            break;
          case Size::SizeT:
            v = va_arg(args, ptrdiff_t);
            break;
          default:
            v = va_arg(args, int);
        }
        AppendNumber(out, spec, "ll", conversion, v);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        unsigned long long v;
        switch (spec.size) {
          case Size::Char:
            v = static_cast<unsigned char>(va_arg(args, unsigned));
            break;
          case Size::Short:
            v = static_cast<unsigned short>(va_arg(args, unsigned));
            break;
          case Size::Long:
            v = va_arg(args, unsigned long);
            break;
          case Size::LongLong:
            v = va_arg(args, unsigned long long);
            break;
          case Size::SizeT:
            v = va_arg(args, size_t);
            break;
          default:
            v = va_arg(args, unsigned);
        }
        AppendNumber(out, spec, "ll", conversion, v);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        if (spec.long_double)
          AppendNumber(out, spec, "L", conversion, va_arg(args, long double));
        else
          AppendNumber(out, spec, "", conversion, va_arg(args, double));
        break;
      case 'p': {
        // As the Windows C runtime writes pointers: hex digits, no "0x".
        char digits[24];
        std::snprintf(
            digits, sizeof digits, "%0*llX", static_cast<int>(sizeof(void*) * 2),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
        AppendPadded(out, digits, spec);
        break;
      }
      case 'c':
      case 'C': {
        const int c = va_arg(args, int);
        if (wide || conversion == 'C') {
          const char16_t unit = static_cast<char16_t>(c);
          AppendPadded(out, platform::ToAnsi(std::u16string_view(&unit, 1)), spec);
        } else {
          const char narrow = static_cast<char>(c);
          AppendPadded(out, std::string_view(&narrow, 1), spec);
        }
        break;
      }
      case 's':
      case 'S': {
        if (wide || conversion == 'S') {
          AppendPadded(out, WideText(va_arg(args, const char16_t*), spec), spec);
          break;
        }
        const char* s = va_arg(args, const char*);
        if (s == nullptr) {
          AppendPadded(out, "(null)", spec);
        } else {
          size_t n = 0;
          while ((spec.precision < 0 || n < static_cast<size_t>(spec.precision)) && s[n] != 0) ++n;
          AppendPadded(out, std::string_view(s, n), spec);
        }
        break;
      }
      case '%':
        out.push_back('%');
        break;
      default:
        // Unknown conversions (and "%n", which never writes through an
        // argument here) are copied as written.
        out.append(start, p);
    }
  }
  out.resize(CutPoint(out, kLogLineMaxBytes, platform::SystemCodePage()));
  return out;
}

std::string FormatLogText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatLogTextV(format, args);
  va_end(args);
  return text;
}

std::u16string LogSwitchEventName(uint32_t pid) {
  return u"Global\\BFD88F2D-0990-4de4-AD0F-764F5894389A-" +
         cf::text::FromAscii(std::to_string(pid));
}

struct InstallLog::State {
  std::u16string path;
  platform::NamedEvent on_switch;  // signalled: lines are taken

  platform::Mutex mutex;
  platform::ConditionVariable wake;      // to the writer
  platform::ConditionVariable finished;  // from the writer
  std::vector<std::string> queue;
  bool running = false;  // Write takes lines
  bool woken = false;
  bool quit = false;
  bool ended = false;
  platform::Thread writer;
};

namespace {

// Appends the lines to the file; false when it cannot be opened.
bool AppendLines(const std::u16string& path, const std::deque<std::string>& lines) {
  platform::File file;
  if (file.Open(path, platform::File::Access::Write, platform::File::Disposition::OpenAlways) != 0)
    return false;
  std::string bytes;
  for (const auto& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  const int64_t size = file.Size();
  if (size > 0) file.Seek(size);
  file.Write(bytes.data(), bytes.size());
  return true;
}

}  // namespace

void InstallLog::RunWriter(std::shared_ptr<State> s) {
  std::deque<std::string> pending;  // lines whose file could not be opened yet
  size_t pending_bytes = 0;
  for (;;) {
    std::vector<std::string> lines;
    bool quit;
    {
      std::unique_lock lock(s->mutex);
      s->wake.wait(lock, [&] { return s->woken || s->quit; });
      s->woken = false;
      lines.swap(s->queue);
      quit = s->quit;
    }
    // The file is opened and written without the lock, so writers never wait
    // for the disk.
    for (auto& line : lines) {
      pending_bytes += line.size();
      pending.push_back(std::move(line));
    }
    if (!pending.empty() && AppendLines(s->path, pending)) {
      pending.clear();
      pending_bytes = 0;
    }
    while (pending_bytes > kMaxPendingBytes) {
      pending_bytes -= pending.front().size();
      pending.pop_front();
    }
    if (quit) break;
  }
  {
    std::lock_guard lock(s->mutex);
    s->ended = true;
  }
  s->finished.notify_all();
}

InstallLog::InstallLog() = default;
InstallLog::~InstallLog() { Stop(); }

int InstallLog::Start(std::u16string_view path) {
  std::lock_guard control(control_);
  if (state_) return 0;
  if (platform::FileSize(path) >= kLogResetSize) platform::RemoveFile(path);
  auto s = std::make_shared<State>();
  s->path = std::u16string(path);
  const int error = s->on_switch.Create(LogSwitchEventName(platform::CurrentProcessId()),
                                        /*manual_reset=*/true, /*initially_signalled=*/true,
                                        /*open_to_everyone=*/true);
  if (error != 0) return error;
  s->running = true;
  if (!s->writer.Start([s] { RunWriter(s); }))  // the system refused the thread
    return platform::kErrorNotEnoughMemory;
  state_ = std::move(s);
  return 0;
}

bool InstallLog::IsStarted() const {
  std::lock_guard control(control_);
  return state_ != nullptr;
}

void InstallLog::Write(const char* format, ...) {
  if (!IsStarted()) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatLogTextV(format, args);
  va_end(args);
  Queue(std::move(text));
}

void InstallLog::Write(std::u16string_view line) {
  if (!IsStarted()) return;
  std::string text = platform::ToAnsi(line);
  text.resize(CutPoint(text, kLogLineMaxBytes, platform::SystemCodePage()));
  Queue(std::move(text));
}

void InstallLog::Queue(std::string text) {
  std::shared_ptr<State> s;
  {
    std::lock_guard control(control_);
    s = state_;
  }
  if (!s) return;
  const platform::LocalTime t = platform::LocalTimeNow();
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%d-%d-%d %02d:%02d:%02d %03d  ", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  {
    std::lock_guard lock(s->mutex);
    if (!s->running || !s->on_switch.IsSignalled()) return;
    s->queue.push_back(prefix + text);
    s->woken = true;
  }
  s->wake.notify_one();
}

void InstallLog::Stop() {
  std::shared_ptr<State> s;
  {
    std::lock_guard control(control_);
    s = std::move(state_);
  }
  if (!s) return;
  {
    std::lock_guard lock(s->mutex);
    s->running = false;
    s->quit = true;
  }
  s->wake.notify_one();
  bool ended;
  {
    std::unique_lock lock(s->mutex);
    ended = s->finished.wait_for(lock, std::chrono::milliseconds(stop_timeout_ms_),
                                 [&] { return s->ended; });
  }
  // A writer stuck in the file system keeps its own reference to the state
  // and ends whenever the file system lets it.
  if (ended)
    s->writer.join();
  else
    s->writer.detach();
  std::lock_guard lock(s->mutex);
  s->on_switch.Close();
}

InstallLog& TheInstallLog() {
  static InstallLog* const log = new InstallLog();
  return *log;
}

}  // namespace app
