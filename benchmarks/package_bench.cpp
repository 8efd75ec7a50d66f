// One package download on the simulated machine, timed: "engine" goes the
// engine's way (engine::DownloadToFile: the length first, then the streamed
// transfer) and then takes the file's MD5 through a package hold as the
// package check does; "transfer" streams the same URL with
// net::TransferToFile alone. Prints one line:
//   <mode> <bytes> <download seconds> <md5 seconds or 0> <MD5 or ->
// Run by benchmarks/run-install next to the curl tool on the same file.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text.h"
#include "engine/package_loader.h"
#include "net/transfer.h"
#include "platform/file.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool engine_way = argc == 4 && std::strcmp(argv[1], "engine") == 0;
  if (argc != 4 || (!engine_way && std::strcmp(argv[1], "transfer") != 0)) {
    std::fprintf(stderr, "usage: %s engine|transfer <url> <windows-path>\n", argv[0]);
    return 2;
  }
  const std::u16string url = cf::text::FromUtf8(argv[2]);
  const std::u16string path = cf::text::FromUtf8(argv[3]);
  if (platform::FileExists(path)) platform::RemoveFile(path);

  int result = 0;
  double md5_seconds = 0;
  std::string md5 = "-";
  auto start = std::chrono::steady_clock::now();
  if (engine_way) {
    int transfer_code = 0;
    result = engine::DownloadToFile(url, path, &transfer_code, nullptr, 3600);
    if (result != 0) std::fprintf(stderr, "download: %d (transfer %d)\n", result, transfer_code);
  } else {
    net::CDownloadFile file(path);
    result = net::TransferToFile(&file, url, 3600);
    if (result != 0) std::fprintf(stderr, "transfer: %d\n", result);
  }
  const double download_seconds = SecondsSince(start);
  if (result != 0) return 1;

  if (engine_way) {
    start = std::chrono::steady_clock::now();
    engine::PackageHold hold;
    if (hold.Acquire(path) != 0) return 1;
    md5 = hold.Md5Upper();
    hold.Release();
    md5_seconds = SecondsSince(start);
    if (md5.empty()) return 1;
  }
  std::printf("%s %lld %.4f %.4f %s\n", argv[1], static_cast<long long>(platform::FileSize(path)),
              download_seconds, md5_seconds, md5.c_str());
  return 0;
}
