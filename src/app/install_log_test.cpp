// The install log: line format, the bound of a line, the code page, the
// reset of big files, the named switch, and lines from many threads.
#include "app/install_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/kernel_objects.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace app {
namespace {

// "2024-3-7 09:05:01 042  text": local date and time to the millisecond.
const std::regex kLine(R"(^(\d{4})-(\d{1,2})-(\d{1,2}) (\d{2}):(\d{2}):(\d{2}) (\d{3})  (.*)$)");

struct Line {
  std::tm time{};
  std::string text;
};

// The lines of a log file; every one must end with CR LF and carry the prefix.
std::vector<Line> ReadLines(const std::u16string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  std::vector<Line> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated line: " << bytes.substr(start);
      break;
    }
    const std::string raw = bytes.substr(start, end - start);
    start = end + 2;
    std::smatch m;
    if (!std::regex_match(raw, m, kLine)) {
      ADD_FAILURE() << "no time prefix: " << raw;
      continue;
    }
    Line line;
    line.time.tm_year = std::stoi(m[1]) - 1900;
    line.time.tm_mon = std::stoi(m[2]) - 1;
    line.time.tm_mday = std::stoi(m[3]);
    line.time.tm_hour = std::stoi(m[4]);
    line.time.tm_min = std::stoi(m[5]);
    line.time.tm_sec = std::stoi(m[6]);
    line.time.tm_isdst = -1;
    line.text = m[8];
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(InstallLog, LinesCarryLocalTimeAndEndWithCrLf) {
  testsupport::Scratch scratch;
  const std::u16string path = scratch.Path(u"zent.log");
  InstallLog log;
  log.Write("before the start");
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(log.Start(path), 0);
  EXPECT_TRUE(log.IsStarted());
  EXPECT_EQ(log.Start(scratch.Path(u"other.log")), 0);  // running already: no change
  log.Write("MainRun cid=%d tid=%d kid=%d silent=%d", 233, 716, 1, 0);
  log.Write("WorkingFolder %ls", u"C:\\zenttemp\\");
  log.Write(u"plain");
  log.Stop();
  const std::time_t after = std::time(nullptr);
  log.Write("after the stop");
  log.Stop();  // stopping twice is harmless

  const auto lines = ReadLines(path);
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"MainRun cid=233 tid=716 kid=1 silent=0",
                                                    "WorkingFolder C:\\zenttemp\\", "plain"}));
  for (auto line : lines) {
    const std::time_t stamped = std::mktime(&line.time);
    EXPECT_GE(stamped, before - 1);
    EXPECT_LE(stamped, after + 1);
  }
  EXPECT_FALSE(platform::FileExists(scratch.Path(u"other.log")));
}

TEST(InstallLog, FormatsPrintfConversions) {
  testsupport::Scratch scratch;  // the machine's code page
  const std::pair<std::string, std::string> cases[] = {
      {FormatLogText("%d %i %u", -5, 7, 4294967295u), "-5 7 4294967295"},
      {FormatLogText("%d-%d-%d %02d:%02d:%02d %03d", 2024, 3, 7, 9, 5, 1, 42),
       "2024-3-7 09:05:01 042"},
      {FormatLogText("%x %X %#x %o %08X", 255u, 255u, 255u, 8u, 0xBEEFu), "ff FF 0xff 10 0000BEEF"},
      {FormatLogText("%lld %llu %I64d", -9000000000LL, 18446744073709551615ULL, 1LL << 40),
       "-9000000000 18446744073709551615 1099511627776"},
      {FormatLogText("%ld %lu %zu", -3L, 3UL, size_t{42}), "-3 3 42"},
      {FormatLogText("%hd %hhu", 70000, 300), "4464 44"},
      {FormatLogText("[%5s|%-5s|%.2s]", "ab", "ab", "abcdef"), "[   ab|ab   |ab]"},
      {FormatLogText("[%*d|%-*d|%.*s]", 4, 1, 3, 2, 1, "xyz"), "[   1|2  |x]"},
      {FormatLogText("%c%c %% %.2f", 'o', 'k', 1.5), "ok % 1.50"},
      {FormatLogText("%ws/%ls/%S/%4ls", u"a", u"b", u"c", u"d"), "a/b/c/   d"},
      {FormatLogText("%s %ws", static_cast<const char*>(nullptr),
                     static_cast<const char16_t*>(nullptr)),
       "(null) (null)"},
      // Unknown conversions, "%n" among them, stay as written.
      {FormatLogText("%n %y end %"), "%n %y end %"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

// Text in the system code page: GBK on a Simplified Chinese machine (the
// simulated ones), whatever the code page is elsewhere.
TEST(InstallLog, WritesTheSystemCodePage) {
  testsupport::Scratch scratch;
  const std::u16string path = scratch.Path(u"zent.log");
  const std::u16string words = u"\u5f00\u59cb\u5b89\u88c5";  // 开始安装
  const std::string ansi = platform::ToAnsi(words);
  if (platform::SystemCodePage() == 936) {
    ASSERT_EQ(ansi, "\xbf\xaa\xca\xbc\xb0\xb2\xd7\xb0");
  }
  InstallLog log;
  ASSERT_EQ(log.Start(path), 0);
  log.Write(words + u" nRet = 0");
  log.Write("%ws nRet = %d", words.c_str(), 0);
  log.Write(("\xb2\xe2 " + ansi).c_str());  // narrow text is taken as it is
  log.Stop();
  EXPECT_EQ(Texts(ReadLines(path)),
            (std::vector<std::string>{ansi + " nRet = 0", ansi + " nRet = 0", "\xb2\xe2 " + ansi}));
}

TEST(InstallLog, LinesAreCutTo499BytesBetweenCharacters) {
  testsupport::Scratch scratch;
  const std::string long_text(1000, 'x');
  EXPECT_EQ(FormatLogText("%s", long_text.c_str()), long_text.substr(0, 499));
  EXPECT_EQ(FormatLogText(std::string(600, 'y').c_str()), std::string(499, 'y'));
  EXPECT_EQ(FormatLogText("%600d", 1).size(), 499u);

  // A double-byte character that would end past the bound goes as a whole.
  const std::string zhong = platform::ToAnsi(u"\u4e2d");
  const std::string cut = FormatLogText("%s%ws", std::string(498, 'a').c_str(), u"\u4e2d");
  EXPECT_EQ(cut, std::string(498, 'a') + (zhong.size() == 1 ? zhong : ""));

  const std::u16string path = scratch.Path(u"zent.log");
  InstallLog log;
  ASSERT_EQ(log.Start(path), 0);
  log.Write("%s", long_text.c_str());
  log.Write(std::u16string(700, u'w'));
  log.Stop();
  EXPECT_EQ(Texts(ReadLines(path)),
            (std::vector<std::string>{long_text.substr(0, 499), std::string(499, 'w')}));
}

TEST(InstallLog, CutPointKeepsCharactersWhole) {
  struct Case {
    std::string text;
    size_t max;
    uint32_t code_page;
    size_t cut;
  };
  const Case cases[] = {
      {"abc", 5, 936, 3},
      {"abc", 2, 1252, 2},
      {"ab\xd6\xd0", 3, 936, 2},
      {"ab\xd6\xd0", 4, 936, 4},
      // Trail bytes of GBK fall in the lead range too: count from the start.
      {"\xd6\xd0\xd6\xd0", 2, 936, 2},
      {"\xd6\xd0\xd6\xd0", 3, 936, 2},
      {"\x82\xa0x", 1, 932, 0},
      {"a\xe4\xb8\xad", 3, 65001, 1},
      {"a\xe4\xb8\xad", 4, 65001, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(CutPoint(c.text, c.max, c.code_page), c.cut) << c.text;
}

// A log that reached 512 KiB starts the run empty; a smaller one grows.
TEST(InstallLog, BigFilesStartAgainEmpty) {
  testsupport::Scratch scratch;
  for (const int64_t size : {kLogResetSize - 1, kLogResetSize}) {
    SCOPED_TRACE(size);
    const std::u16string path = scratch.WriteFile(u"zent.log", std::string(size, 'z'));
    InstallLog log;
    ASSERT_EQ(log.Start(path), 0);
    log.Write("fresh");
    log.Stop();
    std::string bytes;
    ASSERT_EQ(platform::ReadWholeFile(path, bytes), 0);
    const size_t kept = size < kLogResetSize ? static_cast<size_t>(size) : 0;
    EXPECT_EQ(bytes.find_first_not_of('z'), kept);
    EXPECT_TRUE(bytes.ends_with("  fresh\r\n"));
    EXPECT_LT(bytes.size(), kept + 64);
  }
}

TEST(InstallLog, ResettingTheNamedEventSilencesTheLog) {
  testsupport::Scratch scratch;
  const std::u16string path = scratch.Path(u"zent.log");
  const std::u16string name = LogSwitchEventName(platform::CurrentProcessId());
  InstallLog log;
  ASSERT_EQ(log.Start(path), 0);
  log.Write("on");
  {
    platform::NamedEvent off;
    ASSERT_EQ(off.Open(name), 0);
    ASSERT_TRUE(off.Reset());
    log.Write("silenced");
    log.Write(u"silenced too");
    ASSERT_TRUE(off.Set());
  }
  log.Write("on again");
  log.Stop();
  EXPECT_EQ(Texts(ReadLines(path)), (std::vector<std::string>{"on", "on again"}));
  // Stop let go of the event.
  platform::NamedEvent gone;
  EXPECT_EQ(gone.Open(name), platform::kErrorFileNotFound);
}

TEST(InstallLog, EveryThreadsLinesArriveInOrder) {
  testsupport::Scratch scratch;
  const std::u16string path = scratch.Path(u"zent.log");
  constexpr int kThreads = 6;
  constexpr int kLines = 300;
  InstallLog log;
  ASSERT_EQ(log.Start(path), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log.Write("thread %d line %d", t, i);
    });
  for (auto& t : threads) t.join();
  log.Stop();  // everything queued so far reaches the file

  std::vector<int> next(kThreads, 0);
  const auto lines = ReadLines(path);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  for (const auto& line : lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.text.c_str(), "thread %d line %d", &t, &i), 2) << line.text;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++);
  }
}

// Lines whose file cannot be opened yet wait for the next wake-up.
TEST(InstallLog, RetriesAFileThatCouldNotBeOpened) {
  testsupport::Scratch scratch;
  const std::u16string folder = scratch.Path(u"later");
  const std::u16string path = folder + u"\\zent.log";
  InstallLog log;
  ASSERT_EQ(log.Start(path), 0);
  log.Write("one");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the writer tries and fails
  ASSERT_TRUE(platform::MakeDirectories(folder));
  log.Write("two");
  log.Stop();
  EXPECT_EQ(Texts(ReadLines(path)), (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace app
