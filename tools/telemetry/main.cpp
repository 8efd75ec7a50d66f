// zentrel-telemetry: prints telemetry records as JSON lines, one per record,
// every block decoded by its table layout; or, with "report", the install
// funnel of every channel as one HTML page (or JSON).
//
//   zentrel-telemetry [--codepage <n>] <path>...
//   zentrel-telemetry report [--json] [--out <file>] [--utc-offset <+hh:mm>]
//                            [--codepage <n>] [<store.sqlite> | -]...
//
// A path is a file of one or more records one after another, a folder (every
// file in it, by name), or the collector's SQLite store (every record in the
// order received). The exit code is 0 when every record decoded, 1 when one
// did not, 2 when an input could not be read.
//
// The report reads collector stores and, for "-" or when no store is named,
// this tool's own JSON lines on standard input. Its exit code is 0 when the
// report was written (inputs that could not be read, or records that did not
// decode, are counted and named in it), 2 for usage errors or an output that
// cannot be written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "record_store.h"
#include "report/figures.h"
#include "report/input.h"
#include "report/page.h"
#include "telemetry/record_decoder.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zentrel-telemetry [--codepage <n>] <file | folder | store.sqlite>...\n"
               "       zentrel-telemetry report [--json] [--out <file>] [--utc-offset <+hh:mm>]\n"
               "                                [--codepage <n>] [<store.sqlite> | -]...\n"
               "  --codepage <n>    code page of ANSI string fields (default 936)\n"
               "  --json            the report's figures as JSON instead of the HTML page\n"
               "  --out <file>      where the report goes (default: standard output)\n"
               "  --utc-offset <o>  days begin at midnight of this offset (default +00:00)\n"
               "  -                 the tool's own JSON lines on standard input (also when no\n"
               "                    store is named)\n");
  return 2;
}

bool ParseCodePage(const char* text, uint32_t& out) {
  char* end = nullptr;
  const unsigned long cp = std::strtoul(text, &end, 10);
  if (!end || *end || cp == 0 || cp > 65535) return false;
  out = static_cast<uint32_t>(cp);
  return true;
}

// "+08:00", "-5", "+0530": minutes east of UTC, at most 14 hours.
bool ParseOffset(std::string_view text, int& minutes) {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
  const int sign = text[0] == '-' ? -1 : 1;
  std::string digits;
  for (char c : text.substr(1)) {
    if (c == ':') continue;
    if (c < '0' || c > '9') return false;
    digits.push_back(c);
  }
  if (digits.empty() || digits.size() > 4 || digits.size() == 3) return false;
  const int hours = std::stoi(digits.size() <= 2 ? digits : digits.substr(0, 2));
  const int mins = digits.size() == 4 ? std::stoi(digits.substr(2)) : 0;
  if (hours > 14 || mins > 59) return false;
  minutes = sign * (hours * 60 + mins);
  return true;
}

// Writes `text` to `path` through a temporary file beside it, so that a
// reader never sees half a report; "" is standard output.
bool WriteOutput(const std::string& path, const std::string& text) {
  if (path.empty()) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
  }
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
      return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

int Report(int argc, char** argv) {
  bool json = false;
  std::string out;
  telemetry::DecodeOptions options;
  report::FigureOptions figureOptions;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--codepage" && i + 1 < argc) {
      if (!ParseCodePage(argv[++i], options.ansiCodePage)) return Usage();
    } else if (arg == "--utc-offset" && i + 1 < argc) {
      if (!ParseOffset(argv[++i], figureOptions.utcOffsetMinutes)) return Usage();
    } else if (arg != "-" && arg.starts_with("-")) {
      return Usage();
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) inputs.push_back("-");

  report::Figures figures(figureOptions);
  report::RunJoiner joiner([&](const report::Run& run) { figures.Add(run); });
  report::InputReader reader(joiner, options);
  bool stdinRead = false;
  for (const std::string& input : inputs) {
    if (input != "-") {
      reader.ReadStore(input);
    } else if (!stdinRead) {
      stdinRead = true;
      reader.ReadJsonLines(std::cin, "standard input");
    }
  }
  joiner.Finish();

  const report::InputSummary& summary = reader.summary();
  report::JsonText jsonText;
  report::Page page;
  if (json)
    figures.Write(summary, jsonText);
  else
    figures.Write(summary, page);
  if (!WriteOutput(out, json ? jsonText.text() : page.Text())) {
    std::fprintf(stderr, "zentrel-telemetry: cannot write %s\n",
                 out.empty() ? "to standard output" : out.c_str());
    return 2;
  }
  uint64_t unused = 0;
  for (const auto& entry : summary.troubles) unused += entry.second.count;
  size_t troubled = 0;
  for (const report::InputStatus& s : summary.inputs) troubled += !s.problem.empty();
  std::fprintf(stderr,
               "zentrel-telemetry report: %llu runs from %llu records; %llu records not used, "
               "%zu inputs not read to their end%s%s\n",
               static_cast<unsigned long long>(figures.runs()),
               static_cast<unsigned long long>(summary.used),
               static_cast<unsigned long long>(unused), troubled,
               out.empty() ? "" : "; written to ", out.c_str());
  return 0;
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
    // A store is read a row at a time; only a file of records is read whole.
    if (telemetry::RecordStore::FileLooksLikeStore(path.string())) return Store(path);
    std::string bytes;
    if (!ReadFile(path, bytes)) {
      std::fprintf(stderr, "zentrel-telemetry: cannot read %s\n", path.c_str());
      anyUnreadable = true;
      return;
    }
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
  if (argc > 1 && std::string_view(argv[1]) == "report") return Report(argc - 1, argv + 1);
  Run run;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--codepage" && i + 1 < argc) {
      if (!ParseCodePage(argv[++i], run.options.ansiCodePage)) return Usage();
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
