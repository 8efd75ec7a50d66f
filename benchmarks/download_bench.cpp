// Streams one URL into a file on the simulated machine with the installer's
// streamed transfer and prints the time and throughput. Run by
// benchmarks/run-download next to the curl tool on the same file.
#include <chrono>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "net/transfer.h"
#include "platform/file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <url> <windows-path>\n", argv[0]);
    return 2;
  }
  const std::u16string url = cf::text::FromUtf8(argv[1]);
  net::CDownloadFile file(cf::text::FromUtf8(argv[2]));
  auto start = std::chrono::steady_clock::now();
  int result = net::TransferToFile(&file, url, 3600);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int64_t size = platform::FileSize(file.local_path());
  std::printf("result %d, %lld bytes in %.3f s, %.1f MB/s\n", result, static_cast<long long>(size),
              seconds, size / seconds / 1e6);
  return result == 0 ? 0 : 1;
}
