// The fuzz targets run on the simulated platform. Code that converts text by
// the system code page or asks for folders needs a machine: a small one (code
// page 936, drive C) is written once per process into a fresh temporary
// folder, unless ZENTREL_MACHINE names one. The folder goes at exit.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/machine.h"

namespace fuzzsupport {

inline void UseFuzzMachine() {
  const char* named = std::getenv("ZENTREL_MACHINE");
  if (named != nullptr && *named != '\0') return;
  std::string folder = (std::filesystem::temp_directory_path() / "zentrel-fuzz-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) std::abort();
  std::filesystem::create_directories(std::filesystem::path(folder) / "drives" / "C");
  std::ofstream(std::filesystem::path(folder) / "machine.json")
      << R"({"code_page": 936, "process_bits": 32, "architecture": "amd64",
             "drives": [{"letter": "C", "type": "fixed", "free_mb": 1024, "total_mb": 4096}]})";
  platform::sim::UseMachine(folder);
  static const std::string removed_at_exit = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(removed_at_exit, ignored);
  });
}

}  // namespace fuzzsupport
