// The launch routines on Windows start a real program (a fixture that writes
// its command line beside itself) from a folder whose path holds spaces.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/launch.h"
#include "base/text.h"
#include "platform/file.h"
#include "support/scratch.h"

namespace app {
namespace {

// Reads the command line the fixture recorded, waiting at most ten seconds.
std::u16string AwaitCommandLine(const std::u16string& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string bytes;
    if (platform::FileExists(file) && platform::ReadWholeFile(file, bytes) == 0) {
      std::u16string line(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
      return line;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return u"<not written>";
}

TEST(LaunchWinTest, StartedProgramGetsTheQuotedPathAndTheParameters) {
  struct Case {
    const char* name;
    std::u16string param;
    bool (*launch)(const std::u16string& path, const std::u16string& param);
  };
  const Case cases[] = {
      {"LaunchProcess, waiting, empty parameters", u"",
       [](const std::u16string& p, const std::u16string& a) {
         return LaunchProcess(p, a, 10000, true);
       }},
      {"LaunchProcess, no wait, hidden", u"/S \"two words\"",
       [](const std::u16string& p, const std::u16string& a) {
         return LaunchProcess(p, a, 0, false);
       }},
      {"LaunchPackageProgram, empty parameters", u"",
       [](const std::u16string& p, const std::u16string& a) {
         return LaunchPackageProgram(p, a, true) == 0;
       }},
      {"LaunchPackageProgram, parameters", u"/quiet /norestart",
       [](const std::u16string& p, const std::u16string& a) {
         return LaunchPackageProgram(p, a, false) == 0;
       }},
      // The token routes on their own: the user's (or its linked) token with
      // the user's environment block, and explorer's token.
      {"LaunchAsDesktopUser", u"/S",
       [](const std::u16string& p, const std::u16string& a) {
         return LaunchAsDesktopUser(p, a, false);
       }},
      {"LaunchWithUserToken", u"-x \"two words\"",
       [](const std::u16string& p, const std::u16string& a) {
         return LaunchWithUserToken(p, a, true);
       }},
      {"LaunchWithShellToken", u"http://127.0.0.1/page",
       [](const std::u16string& p, const std::u16string& a) { return LaunchWithShellToken(p, a); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::Scratch scratch;
    const std::u16string folder = scratch.Path(u"package folder");
    ASSERT_TRUE(platform::MakeDirectories(folder));
    const std::u16string program = folder + u"\\record command line.exe";
    ASSERT_TRUE(platform::CopyFileTo(
        cf::text::FromUtf8(testsupport::FixturePath("launch/record_command_line.exe")), program,
        false));
    ASSERT_TRUE(c.launch(program, c.param));
    EXPECT_EQ(AwaitCommandLine(folder + u"\\command_line.txt"), u"\"" + program + u"\" " + c.param);
  }
}

TEST(LaunchWinTest, PackageCascadeChecksThePathFirst) {
  testsupport::Scratch scratch;
  EXPECT_EQ(LaunchPackageProgram(u"", u"", true), 314);
  EXPECT_EQ(LaunchPackageProgram(scratch.Path(u"missing setup.exe"), u"", true), 315);
}

}  // namespace
}  // namespace app
