// The simulated Windows machine: a folder with a description (machine.json),
// a registry hive (registry.json) shared by every process on the machine, and
// one host folder per drive. A sim process runs on the machine named by the
// environment variable ZENTREL_MACHINE, or on the one a test selects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive.h"
#include "platform/system_info.h"

namespace platform::sim {

struct DriveSpec {
  char16_t letter = u'C';
  DriveType type = DriveType::Fixed;
  BusType bus = BusType::Sata;
  uint64_t free_for_caller = 0;
  uint64_t total = 0;
  uint64_t total_free = 0;
  uint64_t file_size_limit = 0;  // no file on the drive grows past it (a full disk); 0: none
  std::string host_root;         // absolute host folder behind "X:\"
};

struct MachineSpec {
  WindowsVersion true_version;
  WindowsVersion reported_version;
  Architecture architecture = Architecture::Amd64;
  int process_bits = 32;  // the sim process stands for the 32-bit installer
  uint32_t code_page = 936;
  uint16_t ui_language = 0x0804;
  std::u16string computer_name;
  std::u16string windows_folder;
  std::u16string temp_folder;  // with a final backslash
  std::u16string current_directory;
  // The Windows path the installer's own executable has on this machine.
  std::u16string image_path;
  // Single files that stand behind Windows paths (full Windows path ->
  // absolute host path): the own executable (a real PE file) and any other
  // file a machine borrows from the host.
  std::vector<std::pair<std::u16string, std::string>> mapped_files;
  struct Shell {
    bool browser = true;    // addresses open in a browser
    bool iexplore = false;  // "IEXPLORE.EXE" can be started by name
  } shell;
  bool firewall_available = true;
  // The interactive logon the launch routines find ("session" member).
  struct Session {
    bool active = true;    // a WTSActive terminal-services session exists
    uint32_t id = 1;       // its id
    bool explorer = true;  // an explorer.exe process runs
    // "admin": an administrator under UAC (filtered token with a linked
    // elevated token); "standard": a user without administrator rights.
    std::string user = "admin";
    std::vector<std::string> failing;  // API names whose calls fail
  } session;
  int64_t tick_offset = 0;
  std::map<std::u16string, std::u16string> environment;  // names as written
  std::vector<DriveSpec> drives;
  // Values later subsystems read (hardware ids, sessions, ...), kept as the
  // JSON text of the description's "hardware" object for them to interpret.
  std::string hardware_json;
};

class Machine {
 public:
  // Loads the machine in a folder; throws std::runtime_error with a readable
  // message when the description is missing or malformed.
  explicit Machine(std::string folder);

  const std::string& folder() const { return folder_; }
  const MachineSpec& spec() const { return spec_; }
  const DriveSpec* FindDrive(char16_t letter) const;
  bool IsWow64() const;
  bool Is64Bit() const;

  std::string HivePath() const { return folder_ + "/registry.json"; }
  std::string HiveLockPath() const { return folder_ + "/registry.lock"; }

 private:
  std::string folder_;
  MachineSpec spec_;
};

// The machine of this process. Loaded on first use from ZENTREL_MACHINE; a sim
// process without a machine stops with a message, since nothing it would do
// could be meaningful.
const Machine& CurrentMachine();

// Makes the process run on another machine from now on (tests). An empty
// folder goes back to ZENTREL_MACHINE.
void UseMachine(const std::string& folder);

// Host path behind a Windows path on the current machine. Fails (nullopt,
// with the Win32 error in *error) for a missing drive or an unsupported form.
// Each existing component is matched without regard to case; the rest is kept
// as written so it can be created.
std::optional<std::string> MapPath(std::u16string_view windows_path, int* error = nullptr);

// WOW64 file-system redirection of the calling thread: on a machine whose
// process is 32-bit on 64-bit Windows, MapPath sends "<windows>\System32\..."
// to SysWOW64 (but for catroot, catroot2, drivers\etc, logfiles and spool)
// unless it is switched off here, and "<windows>\Sysnative\..." to the real
// System32 either way.
bool FileRedirectionDisabled();
void SetFileRedirectionDisabled(bool disabled);

// Canonical Windows form of a path: drive letter in upper case, backslashes,
// "." and ".." resolved, relative paths joined to the current directory.
std::optional<std::u16string> FullPath(std::u16string_view windows_path);

}  // namespace platform::sim
