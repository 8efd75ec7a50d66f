// Unpacking a large LZMA archive from memory onto a simulated machine, next to
// the 7z tool unpacking the same archive from disk. The archive (104 MiB of
// text and random bytes, LZMA, solid: about 54 MB) is made once by the 7z tool
// in a host folder at start; ZENTREL_BENCH_DIR can name a folder to keep it in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "app/sevenzip_extract.h"
#include "platform/file.h"
#include "platform/sim/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFiles = 26;
constexpr size_t kFileBytes = 4 << 20;

struct Setup {
  fs::path dir;
  fs::path archive;
  std::string bytes;
  bool ok = false;
};

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

const Setup& TheSetup() {
  static Setup s = [] {
    Setup s;
    const char* env = std::getenv("ZENTREL_BENCH_DIR");
    s.dir = env ? fs::path(env) : fs::temp_directory_path() / "zentrel-bench-7z";
    const std::string tag = std::to_string(kFiles) + "x" + std::to_string(kFileBytes);
    s.archive = s.dir / ("big-" + tag + ".7z");
    const fs::path content = s.dir / ("content-" + tag);
    fs::create_directories(content);
    if (!fs::exists(s.archive)) {
      // Half of each file is text that compresses well, half seeded random
      // bytes that do not.
      std::mt19937 random(1234);
      for (size_t i = 0; i < kFiles; ++i) {
        std::string data;
        data.reserve(kFileBytes);
        while (data.size() < kFileBytes / 2)
          data += "line " + std::to_string(data.size()) + " of a log that repeats itself\n";
        while (data.size() < kFileBytes) data.push_back(static_cast<char>(random()));
        std::ofstream(content / ("file" + std::to_string(i) + ".bin"), std::ios::binary) << data;
      }
      if (!Run("cd '" + content.string() + "' && 7z a -t7z -m0=LZMA -ms=on -bd -y '" +
               s.archive.string() + "' . >/dev/null"))
        return s;
    }
    std::ifstream in(s.archive, std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A machine whose C: drive is a host folder here.
    fs::create_directories(s.dir / "machine");
    std::ofstream(s.dir / "machine" / "machine.json")
        << R"({"drives": [{"letter": "C", "type": "fixed"}]})";
    platform::sim::UseMachine((s.dir / "machine").string());
    s.ok = !s.bytes.empty();
    return s;
  }();
  return s;
}

void BM_ExtractFromMemory(benchmark::State& state) {
  const Setup& s = TheSetup();
  if (!s.ok) {
    state.SkipWithError("no archive (is the 7z tool installed?)");
    return;
  }
  for (auto _ : state) {
    platform::DeleteTree(u"C:\\out");
    auto* x = new app::C7zExtractImpl;
    const int32_t r =
        x->ExtractToDir(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), u"C:\\out");
    x->Release();
    if (r != 0) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileBytes));
}
BENCHMARK(BM_ExtractFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SevenZipToolFromDisk(benchmark::State& state) {
  const Setup& s = TheSetup();
  if (!s.ok) {
    state.SkipWithError("no archive (is the 7z tool installed?)");
    return;
  }
  const fs::path out = s.dir / "tool-out";
  for (auto _ : state) {
    fs::remove_all(out);
    // One thread, as the extraction above uses.
    if (!Run("7z x -mmt=1 -bd -y -o'" + out.string() + "' '" + s.archive.string() + "' >/dev/null"))
      state.SkipWithError("7z x failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileBytes));
}
BENCHMARK(BM_SevenZipToolFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
