#include "support/sim/machine_builder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/sim/machine.h"

namespace testsupport::sim {

namespace fs = std::filesystem;

MachineBuilder::MachineBuilder() {
  description_["windows"]["major"] = 10;
  description_["windows"]["minor"] = 0;
  description_["windows"]["build"] = 19045;
  description_["architecture"] = "amd64";
  description_["process_bits"] = 32;
  description_["code_page"] = 936;
  description_["ui_language"] = 0x0804;
  description_["computer_name"] = "DESKTOP-TEST";
  description_["windows_folder"] = "C:\\Windows";
  description_["temp_folder"] = "C:\\Users\\test\\AppData\\Local\\Temp\\";
  description_["environment"]["USERPROFILE"] = "C:\\Users\\test";
  description_["environment"]["APPDATA"] = "C:\\Users\\test\\AppData\\Roaming";
  description_["environment"]["LOCALAPPDATA"] = "C:\\Users\\test\\AppData\\Local";
  description_["environment"]["ProgramFiles"] = "C:\\Program Files";
  description_["drives"] = Json::Value(Json::arrayValue);
  Drive('C', "fixed", 50ull << 30);
}

MachineBuilder& MachineBuilder::Windows(uint32_t major, uint32_t minor, uint32_t build) {
  description_["windows"]["major"] = major;
  description_["windows"]["minor"] = minor;
  description_["windows"]["build"] = build;
  return *this;
}

MachineBuilder& MachineBuilder::Architecture(const std::string& name) {
  description_["architecture"] = name;
  return *this;
}

MachineBuilder& MachineBuilder::ProcessBits(int bits) {
  description_["process_bits"] = bits;
  return *this;
}

MachineBuilder& MachineBuilder::CodePage(uint32_t code_page) {
  description_["code_page"] = code_page;
  return *this;
}

MachineBuilder& MachineBuilder::ComputerName(const std::string& name) {
  description_["computer_name"] = name;
  return *this;
}

MachineBuilder& MachineBuilder::TempFolder(const std::string& windows_path) {
  description_["temp_folder"] = windows_path;
  return *this;
}

MachineBuilder& MachineBuilder::Drive(char letter, const std::string& type, uint64_t free_bytes,
                                      const std::string& bus, uint64_t total_bytes) {
  RemoveDrive(letter);
  Json::Value d;
  d["letter"] = std::string(1, letter);
  d["type"] = type;
  d["bus"] = bus;
  d["free"] = static_cast<Json::UInt64>(free_bytes);
  d["total"] = static_cast<Json::UInt64>(total_bytes);
  description_["drives"].append(d);
  return *this;
}

MachineBuilder& MachineBuilder::RemoveDrive(char letter) {
  Json::Value kept(Json::arrayValue);
  for (const auto& d : description_["drives"])
    if (d["letter"].asString() != std::string(1, letter)) kept.append(d);
  description_["drives"] = kept;
  return *this;
}

MachineBuilder& MachineBuilder::Set(const std::string& name, const Json::Value& value) {
  description_[name] = value;
  return *this;
}

std::string MakeTempFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void RemoveHostTree(const std::string& path) {
  std::error_code ec;
  // Read-only files must become writable first, as the sim marks read-only
  // through the host's write bit.
  if (fs::exists(path, ec)) {
    for (auto& e : fs::recursive_directory_iterator(path, ec))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  fs::remove_all(path, ec);
}

TestMachine::TestMachine(const MachineBuilder& builder, bool make_current)
    : folder_(MakeTempFolder("zentrel-machine")) {
  std::ofstream(folder_ + "/machine.json") << builder.description().toStyledString();
  if (make_current) MakeCurrent();
}

TestMachine TestMachine::FromFixture(const std::string& name, bool make_current) {
  TestMachine m{Empty{}};
  m.folder_ = MakeTempFolder("zentrel-machine");
  fs::copy(fs::path(ZENTREL_SOURCE_DIR) / "tests" / "machines" / name, m.folder_,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  if (make_current) m.MakeCurrent();
  return m;
}

TestMachine::~TestMachine() {
  if (folder_.empty()) return;
  ::platform::sim::UseMachine("");
  ::unsetenv("ZENTREL_MACHINE");
  RemoveHostTree(folder_);
}

TestMachine::TestMachine(TestMachine&& other) noexcept : folder_(std::move(other.folder_)) {
  other.folder_.clear();
}

void TestMachine::MakeCurrent() const {
  ::setenv("ZENTREL_MACHINE", folder_.c_str(), 1);
  ::platform::sim::UseMachine(folder_);
}

std::string TestMachine::DriveRoot(char letter) const {
  ::platform::sim::Machine machine(folder_);
  const auto* d = machine.FindDrive(static_cast<char16_t>(letter));
  return d ? d->host_root : std::string();
}

std::vector<Json::Value> TestMachine::Journal(const std::string& kind) const {
  std::vector<Json::Value> out;
  std::ifstream in(folder_ + "/journal.jsonl");
  for (std::string line; std::getline(in, line);) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(line);
    if (Json::parseFromStream(builder, stream, &v, &errors) &&
        (kind.empty() || v["kind"].asString() == kind))
      out.push_back(v);
  }
  return out;
}

}  // namespace testsupport::sim
