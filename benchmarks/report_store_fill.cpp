// Fills a collector store with the records of many installer runs, made by
// the installer's own report classes, for timing zentrel-telemetry report
// (benchmarks/run-report). The runs spread over 30 days, 200 channels and
// some 40,000 machines (a tenth of them run twice); each run follows the
// sequence an installer sends and ends as real runs do: a notice before the
// engine, a closed choice window, a configuration that fails, a machine
// refused, a download that times out or is cancelled, an MD5 mismatch, an
// install, now and then a crash. The records arrive in the order of their
// times, runs of different machines interleaved.
//
//   zentrel_bench_report_fill <store.sqlite> [records]   (default 1,000,000)
//
// Runs on a simulated machine (ZENTREL_MACHINE): the report classes read its
// code page.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "record_store.h"
#include "telemetry/info_reports.h"
#include "telemetry/install_report.h"
#include "telemetry/record_decoder.h"
#include "telemetry/zentrel_report.h"

namespace {

constexpr int64_t kFirstDay = 1788220800;  // 2026-09-01 00:00 UTC
constexpr int kDays = 30;

enum Kind : uint8_t { kUpdate, kOcpc, kStage, kCheck, kUi, kWindow, kLauncher, kCrash };

// One record of a run: what it is and when it is sent.
struct Spec {
  uint32_t time;
  uint32_t run;
  Kind kind;
  uint8_t flags;
  uint16_t event;  // stage event, check kind, conversion or update stage, UI action
  int32_t result;
  int32_t value;
};

struct RunInfo {
  std::u16string idex;
  uint16_t company, tryno;
  uint8_t os;
};

std::u16string Decimal(uint32_t n) {
  const std::string s = std::to_string(n);
  return {s.begin(), s.end()};
}

class Generator {
 public:
  explicit Generator(uint64_t records) : target_(records) {}

  void Make() {
    while (specs_.size() < target_) MakeRun();
    std::stable_sort(specs_.begin(), specs_.end(),
                     [](const Spec& a, const Spec& b) { return a.time < b.time; });
  }

  const std::vector<Spec>& specs() const { return specs_; }
  size_t runs() const { return runs_.size(); }
  const RunInfo& run(uint32_t i) const { return runs_[i]; }

 private:
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>()(rng_) < p; }

  void Add(Kind kind, uint16_t event = 0, int32_t result = 0, int32_t value = 0,
           uint8_t flags = 0) {
    specs_.push_back(
        {now_, static_cast<uint32_t>(runs_.size() - 1), kind, flags, event, result, value});
  }
  void Stage(uint16_t event, int32_t result = 0, uint32_t after = 0) {
    now_ += after;
    Add(kStage, event, result);
  }

  void MakeRun() {
    RunInfo info;
    if (!machines_.empty() && Chance(0.1)) {
      info = runs_[machines_[Pick(static_cast<uint32_t>(machines_.size()))]];
    } else {
      char hex[33];
      std::snprintf(hex, sizeof hex, "%016llX%016llX", static_cast<unsigned long long>(rng_()),
                    static_cast<unsigned long long>(rng_()));
      info.idex.assign(hex, hex + 32);
      const uint32_t channel = Pick(200);
      info.company = static_cast<uint16_t>(200 + channel / 10);
      info.tryno = static_cast<uint16_t>(700 + channel % 10);
      static constexpr uint8_t kOs[] = {20, 20, 20, 20, 19, 12, 12, 11, 18, 0};
      info.os = kOs[Pick(10)];
    }
    runs_.push_back(info);
    machines_.push_back(static_cast<uint32_t>(runs_.size() - 1));
    now_ = static_cast<uint32_t>(kFirstDay + Pick(kDays * 86400));

    Add(kUpdate, 2, 6);
    Add(kOcpc, 1);
    Add(kOcpc, Chance(0.3) ? 2 : 3);
    const bool twoStage = Chance(0.15);
    if (twoStage) {
      Add(kUi, 4);
      now_ += 3 + Pick(20);
      if (Chance(0.1)) return Add(kUi, 5);  // closed
      Add(kUi, Chance(0.8) ? 6 : 7);
    }
    if (Chance(0.04)) return;  // a restart notice or lost records: nothing more
    Stage(0, 0, 1);
    if (Chance(0.06)) return Finish(11, Chance(0.7) ? 50 : 150);
    Stage(11, 0, 1);
    Add(kLauncher, 0, 0, Pick(4));
    Stage(20);
    if (Chance(0.3)) Add(kCheck, 30, 3, Chance(0.05) ? 1 : 0);
    if (Chance(0.1)) return Finish(21, 200);
    Stage(21);
    Stage(30);
    const int files = 1 + static_cast<int>(Pick(3));
    for (int f = 0; f < files; ++f) {
      now_ += 5 + Pick(120);
      if (Chance(0.02)) {  // the user closes the window and confirms: the transfer stops
        Add(kCheck, 40, 2);
        Stage(31, 42);
        return Finish(0, 0, true);
      }
      if (Chance(0.06)) {
        Add(kCheck, 40, 2);
        Stage(31, Chance(0.6) ? 28 : 404);
        if (f == files - 1) return Finish(0, 0);
      } else {
        Stage(31, Chance(0.1) ? 200 : 0);
      }
    }
    if (Chance(0.02)) return Crash();
    Stage(40, 0, 1);
    for (int f = 0; f < files; ++f) Stage(41, Chance(0.02) ? 251 : 0);
    Stage(50, 0, 1);
    for (int f = 0; f < files; ++f) Stage(51, Chance(0.05) ? 200 : 0, 1 + Pick(5));
    Finish(0, 0);
  }

  // The run's last stage report (none for 0), then the window's summary.
  void Finish(uint16_t event, int32_t result, bool exitConfirmed = false) {
    if (event) Stage(event, result, 1);
    now_ += 2;
    Add(kWindow, 0, 0, 0, exitConfirmed ? 1 : 0);
  }

  void Crash() { Add(kCrash, 0, static_cast<int32_t>(0xC0000005), static_cast<int32_t>(Pick(4))); }

  uint64_t target_;
  std::mt19937_64 rng_{20260914};
  std::vector<Spec> specs_;
  std::vector<RunInfo> runs_;
  std::vector<uint32_t> machines_;
  uint32_t now_ = 0;
};

std::unique_ptr<KDirectTelvo::KInstallReport> Build(const Spec& s, const RunInfo& run) {
  Zentrel::ZentrelReport engine;
  engine.identity = {Decimal(run.company),
                     Decimal(run.tryno),
                     u"1",
                     run.idex,
                     u"{\"vorel\":0,\"zembo\":0}",
                     u"4D1C0F2B9A7E6D5C4B3A29180716F5E4"};
  engine.osVersionCode = run.os;
  switch (s.kind) {
    case kUpdate: {
      Zentrel::KUpdateInfoReport r;
      r.idex = run.idex;
      r.first = s.event;
      r.second = static_cast<uint32_t>(s.result);
      return r.BuildRecord();
    }
    case kOcpc: {
      Zentrel::OcpcInfoReport r;
      r.idex = run.idex;
      r.stage = s.event;
      return r.BuildRecord();
    }
    case kStage:
      return engine.StageRecord(s.event, s.result, 1, 0, u"");
    case kCheck:
      return engine.CheckRecord(s.event, s.result, s.value, 1, u"");
    case kUi:
    case kWindow: {
      Zentrel::KUIInfoReport r;
      r.FillIdentity(engine.identity);
      r.action = s.kind == kUi ? s.event : 0;
      r.value = s.kind == kUi ? 2 : 0;
      r.flagA = s.flags;
      return r.BuildRecord();
    }
    case kLauncher: {
      static const char16_t* kParents[] = {u"explorer.exe", u"chrome.exe", u"360se.exe",
                                           u"QQBrowser.exe"};
      Zentrel::KProcessInfoReport r;
      r.idex = run.idex;
      r.companyId = run.company;
      r.trynoId = run.tryno;
      r.ancestors[0] = {kParents[s.value], u"0123456789ABCDEF0123456789ABCDEF"};
      return r.BuildRecord();
    }
    case kCrash: {
      Zentrel::KDumpInfoReport r;
      r.idex = run.idex;
      r.companyId = run.company;
      r.trynoId = run.tryno;
      r.moduleName = u"zentrel.exe";
      r.moduleVersion = u"1.0.0.1";
      r.exceptionCode = static_cast<uint32_t>(s.result);
      r.exceptionAddress = 0x00401000u + static_cast<uint32_t>(s.value) * 0x40u;
      return r.BuildRecord();
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: zentrel_bench_report_fill <store.sqlite> [records]\n");
    return 2;
  }
  const uint64_t records = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  Generator generator(records);
  generator.Make();

  telemetry::RecordStore store;
  std::string error;
  if (!store.Open(argv[1], /*readOnly=*/false, &error)) {
    std::fprintf(stderr, "zentrel_bench_report_fill: %s\n", error.c_str());
    return 1;
  }
  // In batches, as a busy collector would keep them.
  constexpr size_t kBatch = 20000;
  std::vector<std::string> raw;
  std::vector<telemetry::DecodedRecord> decoded;
  std::vector<telemetry::RecordStore::Incoming> batch;
  const auto& specs = generator.specs();
  const size_t count = std::min<size_t>(specs.size(), records);
  for (size_t i = 0; i < count; i += kBatch) {
    const size_t n = std::min(kBatch, count - i);
    raw.clear();
    decoded.clear();
    batch.clear();
    for (size_t k = 0; k < n; ++k) {
      const Spec& s = specs[i + k];
      telemetry::SetClockForTesting([&s] { return int64_t{s.time}; });
      raw.push_back(*Build(s, generator.run(s.run))->Serialize());
    }
    telemetry::SetClockForTesting(nullptr);
    for (size_t k = 0; k < n; ++k) decoded.push_back(telemetry::DecodeRecord(raw[k]));
    for (size_t k = 0; k < n; ++k)
      batch.push_back({raw[k], int64_t{specs[i + k].time} + 1, &decoded[k]});
    if (!store.AppendMany(batch)) {
      std::fprintf(stderr, "zentrel_bench_report_fill: cannot write the store\n");
      return 1;
    }
  }
  std::printf("%zu records of %zu runs\n", count, generator.runs());
  return 0;
}
