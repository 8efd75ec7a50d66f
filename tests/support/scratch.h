// Scratch places for tests that touch files or the registry. The same test
// code runs against the simulated machine on Linux and against real Windows
// (under Wine): on the sim a Scratch is a fresh machine made current for the
// process, on Windows a fresh temporary folder and registry key.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace testsupport {

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Windows path of an empty folder of this scratch, without a final backslash.
  const std::u16string& dir() const { return dir_; }
  // dir() + "\" + name.
  std::u16string Path(std::u16string_view name) const;
  // Writes a file under dir() and returns its Windows path.
  std::u16string WriteFile(std::u16string_view name, std::string_view bytes) const;
  // Copies a host file (see FixturePath) under dir() and returns its Windows path.
  std::u16string CopyIn(const std::string& host_path, std::u16string_view name) const;
  // Registry key under HKEY_CURRENT_USER that is empty at the start and removed
  // at the end ("Software\ZentrelTest\<unique>").
  const std::u16string& user_key() const { return user_key_; }

 private:
  struct Impl;  // the machine on the sim; nothing more on Windows
  std::unique_ptr<Impl> impl_;
  std::u16string dir_;
  std::u16string user_key_;
};

// Host path of a fixture that the build made (tests/fixtures), for example
// FixturePath("pe/ver_plain.exe"). On Windows the fixtures sit beside the test
// executable.
std::string FixturePath(std::string_view relative);

// The bytes of a host file (a fixture, a built program); empty when it cannot
// be read.
std::string ReadHostFile(const std::string& path);

}  // namespace testsupport
