// zentrel-telemetry: prints telemetry records as JSON lines, one per record,
// every block decoded by its table layout.
//
//   zentrel-telemetry [--codepage <n>] <path>...
//
// A path is a file of one or more records one after another, a folder (every
// file in it, by name), or the collector's SQLite store (every record in the
// order received). The exit code is 0 when every record decoded, 1 when one
// did not, 2 when an input could not be read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record_store.h"
#include "telemetry/record_decoder.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zentrel-telemetry [--codepage <n>] <file | folder | store.sqlite>...\n"
               "  --codepage <n>  code page of ANSI string fields (default 936)\n");
  return 2;
}

bool ReadFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

struct Run {
  telemetry::DecodeOptions options;
  bool anyBad = false;
  bool anyUnreadable = false;

  void Print(const telemetry::DecodedRecord& record, const std::string& leading) {
    if (!record.ok) anyBad = true;
    std::printf("%s\n", telemetry::RecordToJson(record, leading).c_str());
  }

  void File(const fs::path& path) {
    std::string bytes;
    if (!ReadFile(path, bytes)) {
      std::fprintf(stderr, "zentrel-telemetry: cannot read %s\n", path.c_str());
      anyUnreadable = true;
      return;
    }
    if (telemetry::RecordStore::LooksLikeStore(bytes)) return Store(path);
    size_t offset = 0;
    for (const telemetry::DecodedRecord& record : telemetry::DecodeRecords(bytes, options)) {
      Print(record, "\"file\":" + telemetry::JsonString(path.string()) +
                        ",\"offset\":" + std::to_string(offset));
      offset += record.size;
    }
  }

  void Folder(const fs::path& path) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
    if (ec) {
      std::fprintf(stderr, "zentrel-telemetry: cannot list %s: %s\n", path.c_str(),
                   ec.message().c_str());
      anyUnreadable = true;
      return;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) File(file);
  }

  void Store(const fs::path& path) {
    telemetry::RecordStore store;
    std::string error;
    const bool read = store.Open(path.string(), /*readOnly=*/true, &error) &&
                      store.ForEach(
                          [&](const telemetry::RecordStore::Row& row) {
                            Print(telemetry::DecodeRecord(row.raw, options),
                                  "\"id\":" + std::to_string(row.id) +
                                      ",\"receivedAt\":" + std::to_string(row.receivedAt));
                          },
                          &error);
    if (!read) {
      std::fprintf(stderr, "zentrel-telemetry: cannot read the store %s: %s\n", path.c_str(),
                   error.c_str());
      anyUnreadable = true;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  Run run;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--codepage" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long cp = std::strtoul(argv[++i], &end, 10);
      if (!end || *end || cp == 0 || cp > 65535) return Usage();
      run.options.ansiCodePage = static_cast<uint32_t>(cp);
    } else if (arg.starts_with("-")) {
      return Usage();
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (inputs.empty()) return Usage();
  for (const fs::path& input : inputs) {
    std::error_code ec;
    if (fs::is_directory(input, ec))
      run.Folder(input);
    else
      run.File(input);
  }
  std::fflush(stdout);
  if (run.anyUnreadable) return 2;
  return run.anyBad ? 1 : 0;
}
