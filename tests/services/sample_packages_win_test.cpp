// The sample packages as programs: the x86_64 build of the setup program
// and the library record what they were given beside themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/text.h"
#include "support/scratch.h"

namespace {

std::string ReadHostFile(const std::u16string& path) {
  std::ifstream in(std::filesystem::path(std::wstring(path.begin(), path.end())), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SamplePackagesWin, SetupProgramRecordsItsCommandLine) {
  testsupport::Scratch scratch;
  const std::u16string exe =
      scratch.CopyIn(testsupport::FixturePath("packages/x64/setup.exe"), u"vorel setup.exe");
  std::wstring line =
      L"\"" + std::wstring(exe.begin(), exe.end()) + L"\" /S -rs:716 -bdvid=7k2m9x -名称:中文";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
  ASSERT_EQ(::WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadHostFile(exe + u".cmdline.txt"),
            cf::text::ToUtf8(std::u16string(line.begin(), line.end())));
}

TEST(SamplePackagesWin, LibraryRecordsTheParameterOfInstallW) {
  testsupport::Scratch scratch;
  const std::u16string dll =
      scratch.CopyIn(testsupport::FixturePath("packages/x64/library.dll"), u"speedup.dll");
  HMODULE module = ::LoadLibraryW(std::wstring(dll.begin(), dll.end()).c_str());
  ASSERT_NE(module, nullptr);
  using InstallFn = int(__stdcall*)(const wchar_t*);
  auto install =
      reinterpret_cast<InstallFn>(reinterpret_cast<void*>(::GetProcAddress(module, "InstallW")));
  ASSERT_NE(install, nullptr);
  EXPECT_EQ(install(L"-silent -src:233 -bdvid:abc 中文"), 0);
  EXPECT_EQ(ReadHostFile(dll + u".cmdline.txt"), "-silent -src:233 -bdvid:abc 中文");
  EXPECT_EQ(install(L""), 0);
  EXPECT_EQ(ReadHostFile(dll + u".cmdline.txt"), "");
  ::FreeLibrary(module);
}

}  // namespace
