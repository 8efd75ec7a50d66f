// Feeds arbitrary bytes to the in-memory 7z extraction as the packet's first
// entry (the archive the installer unpacks from its own image), in memory
// mode, with a fresh extraction object each time. What it keeps must be sound:
// item paths inside the destination and sizes that add up. The install log is
// never started here, so the lines the extraction writes are dropped rather
// than queued.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/install_log.h"
#include "app/sevenzip_extract.h"
#include "fuzz_machine.h"
#include "fuzz_require.h"

using fuzzsupport::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* extract = new app::C7zExtractImpl();
  extract->ExtractToMemory(data, static_cast<uint32_t>(size));
  for (const auto& [folder, files] : extract->memory_tree()) {
    Require(folder == u"." || app::IsSafeItemPath(folder));
    for (const auto& file : files) {
      Require(file != nullptr && app::IsSafeItemPath(file->path));
      uint64_t total = 0;
      for (const std::string& chunk : file->chunks) total += chunk.size();
      Require(total == file->total && total <= app::kMaxMemoryFileBytes);
    }
  }
  extract->Release();
  Require(!app::TheInstallLog().IsStarted());
  return 0;
}
