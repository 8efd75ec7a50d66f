// The install log against other processes and a file system that hangs, on
// the simulated machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/install_log.h"
#include "platform/file.h"
#include "platform/kernel_objects.h"
#include "platform/sim/machine.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace app {
namespace {

std::string ReadAll(const std::u16string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

// Another process opens the switch by the name of this one and resets it.
TEST(SimInstallLog, AnotherProcessSilencesTheLog) {
  testsupport::Scratch scratch;
  const std::u16string path = scratch.Path(u"zent.log");
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  // The child is made before the writer thread exists, so it inherits no
  // lock that a thread of this process holds.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    char c = 0;
    if (::read(go[0], &c, 1) != 1) ::_exit(1);
    platform::NamedEvent event;
    if (event.Open(LogSwitchEventName(static_cast<uint32_t>(::getppid()))) != 0) ::_exit(2);
    ::_exit(event.Reset() ? 0 : 3);
  }
  ::close(go[0]);

  InstallLog log;
  ASSERT_EQ(log.Start(path), 0);
  log.Write("before");
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  log.Write("after");
  log.Stop();
  const std::string bytes = ReadAll(path);
  EXPECT_NE(bytes.find("  before\r\n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("after"), std::string::npos) << bytes;
}

// A writer stuck in the file system (here: opening a pipe nobody reads) is
// abandoned after the bound, never killed, and still writes when it can.
TEST(SimInstallLog, StopAbandonsAWriterThatHangs) {
  testsupport::Scratch scratch;
  const std::u16string path = scratch.Path(u"zent.log");
  const auto host = platform::sim::MapPath(path);
  ASSERT_TRUE(host);
  ASSERT_EQ(::mkfifo(host->c_str(), 0644), 0);

  InstallLog log;
  log.SetStopTimeoutForTesting(200);
  ASSERT_EQ(log.Start(path), 0);
  log.Write("stuck");
  const auto start = std::chrono::steady_clock::now();
  log.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(log.IsStarted());

  // The log starts afresh beside the abandoned writer.
  const std::u16string next = scratch.Path(u"next.log");
  ASSERT_EQ(log.Start(next), 0);
  log.Write("next");
  log.Stop();
  EXPECT_NE(ReadAll(next).find("  next\r\n"), std::string::npos);

  // Let the old writer through: it delivers its line and ends.
  const int fd = ::open(host->c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  EXPECT_TRUE(got.ends_with("  stuck\r\n")) << got;
}

}  // namespace
}  // namespace app
