// Simulated machines for tests: made from code with MachineBuilder, or copied
// from the fixtures in tests/machines. Each lives in a fresh host folder that
// is removed with the object.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport::sim {

class MachineBuilder {
 public:
  MachineBuilder();  // 64-bit Windows 10, code page 936, a fixed C: drive

  MachineBuilder& Windows(uint32_t major, uint32_t minor, uint32_t build);
  MachineBuilder& Architecture(const std::string& name);  // "x86", "amd64", ...
  MachineBuilder& ProcessBits(int bits);
  MachineBuilder& CodePage(uint32_t code_page);
  MachineBuilder& ComputerName(const std::string& name);
  MachineBuilder& TempFolder(const std::string& windows_path);
  // Adds or replaces a drive; sizes in bytes.
  MachineBuilder& Drive(char letter, const std::string& type, uint64_t free_bytes,
                        const std::string& bus = "sata", uint64_t total_bytes = 256ull << 30);
  MachineBuilder& RemoveDrive(char letter);
  // Any other member of the description, e.g. Set("hardware", ...).
  MachineBuilder& Set(const std::string& name, const Json::Value& value);

  const Json::Value& description() const { return description_; }

 private:
  Json::Value description_;
};

class TestMachine {
 public:
  // Writes the machine into a fresh folder and, unless told otherwise, makes
  // it the machine of this process (and of child processes through
  // ZENTREL_MACHINE).
  explicit TestMachine(const MachineBuilder& builder = MachineBuilder(), bool make_current = true);
  // A copy of tests/machines/<name>.
  static TestMachine FromFixture(const std::string& name, bool make_current = true);
  ~TestMachine();
  TestMachine(TestMachine&&) noexcept;
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::string& folder() const { return folder_; }
  void MakeCurrent() const;
  // Host folder behind a drive letter.
  std::string DriveRoot(char letter) const;
  // The machine's journal (journal.jsonl) in order: the entries of one kind
  // ("launch", "tray", ...), or all of them for an empty kind.
  std::vector<Json::Value> Journal(const std::string& kind = {}) const;

 private:
  struct Empty {};
  explicit TestMachine(Empty) {}
  std::string folder_;
};

// A fresh empty host folder (under $TMPDIR), for tests that need one.
std::string MakeTempFolder(const std::string& prefix);
void RemoveHostTree(const std::string& path);

}  // namespace testsupport::sim
