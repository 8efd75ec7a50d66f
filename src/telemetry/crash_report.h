// The crash report: one record (table 3806) per unhandled fault, telling
// which module crashed, where, on which system and after how long the machine
// had been up. No dump file is written.
//
// The faulting thread may hold any lock (heap, transfer library, registry,
// log), so it does no such work itself: it notes the fault's code and address
// and wakes a sender thread started with the filter, which builds the record
// and uploads it; the faulting thread waits for that a bounded time before it
// hands the fault on to the filter installed before. The file names and
// versions, the OS value and the WOW64 flag are gathered when the filter is
// installed, the channel when the detector learns it; the machine
// identifiers are the process's report identity (or, before the main
// sequence made it, read by the sender).
// A fault inside that path (on the faulting thread or on the sender) ends the
// process at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/crash_handler.h"
#include "platform/threads.h"
#include "telemetry/info_reports.h"

namespace Zentrel {

class KDumpMgr {
 public:
  // How long the faulting thread waits for the upload.
  static constexpr uint32_t kSendWaitMs = 3000;

  // The process-wide manager, made on first use; at exit it puts the
  // previous filter back and ends its sender.
  static KDumpMgr& Instance();

  KDumpMgr();
  virtual ~KDumpMgr();
  KDumpMgr(const KDumpMgr&) = delete;
  KDumpMgr& operator=(const KDumpMgr&) = delete;

  // Once per process: gathers the record's values (module and process file
  // names and versions, the OS kind `osValue`, the
  // WOW64 flag), starts the sender and installs the filter, keeping the one
  // it replaces. Later calls do nothing.
  void InstallCrashFilter(uint32_t osValue);

  // The channel, when the detector learns it (0 until then).
  void SetCompanyId(uint32_t companyId);
  void SetTrynoId(uint32_t trynoId);

  // Gathers the static values now (InstallCrashFilter does it first).
  void FillCrashInfo(uint32_t osValue);
  // The record for a fault with this code and address, uptime read now
  // (on the sender: it may read the registry).
  KDumpInfoReport CrashReport(uint32_t code, uint32_t address) const;

  // The filter: sends the record (bounded wait), then returns what the
  // previous filter returns (0 without one).
  static int OnUnhandledException(const platform::CrashInfo& info);

 private:
  void SenderLoop();

  mutable platform::Mutex lock_;  // guards filled_ and report_
  bool filled_ = false;
  KDumpInfoReport report_;

  platform::Mutex installLock_;  // guards installed_
  bool installed_ = false;
  platform::Thread sender_;
  platform::CrashSignal wake_;
  std::atomic<bool> senderRunning_{false};
  std::atomic<bool> quit_{false};
  std::atomic<uint64_t> senderThread_{0};
  std::atomic<uint64_t> crashOwner_{0};  // the thread reporting a fault
  std::atomic<uint32_t> crashCode_{0};
  std::atomic<uint32_t> crashAddress_{0};
  std::atomic<uint64_t> requested_{0};  // faults handed to the sender
  std::atomic<uint64_t> sent_{0};       // faults the sender finished with
};

}  // namespace Zentrel
