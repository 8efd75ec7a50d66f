// Single-table reports: the caller makes one on its stack, sets its members
// and calls SendReport. Each record is the public block and one block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "telemetry/install_report.h"
#include "telemetry/report_identity.h"

namespace Zentrel {

// The launcher ancestry: parent, grandparent and third ancestor of the
// installer process.
class KProcessInfoReport {
 public:
  // Texts longer than this are cut before sending.
  static constexpr size_t kTextLimit = 50;

  struct Ancestor {
    std::u16string fileName;
    std::u16string md5;  // 32 upper-case hexadecimal digits of its image
  };

  KProcessInfoReport();
  virtual ~KProcessInfoReport() = default;

  uint32_t companyId = 0;
  uint32_t trynoId = 0;
  uint32_t marker = 1;
  std::array<Ancestor, 3> ancestors;  // an ancestor not found stays empty
  std::u16string idex;

  std::unique_ptr<KDirectTelvo::KInstallReport> BuildRecord() const;
  int SendReport() const;
};

// The self-update check.
class KUpdateInfoReport {
 public:
  // Reads the machine identifier.
  KUpdateInfoReport();
  virtual ~KUpdateInfoReport() = default;

  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t third = 0;
  std::u16string idex;

  std::unique_ptr<KDirectTelvo::KInstallReport> BuildRecord() const;
  int SendReport() const;
};

// A conversion stage (1 started, 2 click identifier found, 3 none).
class OcpcInfoReport {
 public:
  // Reads the machine identifier.
  OcpcInfoReport();
  virtual ~OcpcInfoReport() = default;

  uint32_t stage = 0;
  std::u16string idex;

  std::unique_ptr<KDirectTelvo::KInstallReport> BuildRecord() const;
  int SendReport() const;
};

// A crash of the installer.
class KDumpInfoReport {
 public:
  KDumpInfoReport();
  virtual ~KDumpInfoReport() = default;

  std::u16string idex;
  std::u16string did;
  uint32_t companyId = 0;
  uint32_t trynoId = 0;
  std::u16string moduleName;
  std::u16string moduleVersion;
  uint32_t exceptionCode = 0;
  uint32_t exceptionAddress = 0;
  std::u16string processName;
  std::u16string processVersion;
  uint32_t osValue = 0;
  uint32_t flag = 0;
  uint32_t uptimeSeconds = 0;

  std::unique_ptr<KDirectTelvo::KInstallReport> BuildRecord() const;
  int SendReport() const;
};

// A UI event; copyable, so that the report queue can keep copies.
class KUIInfoReport {
 public:
  KUIInfoReport() = default;
  KUIInfoReport(const KUIInfoReport&) = default;
  KUIInfoReport& operator=(const KUIInfoReport&) = default;
  virtual ~KUIInfoReport() = default;

  uint32_t extra = 0;
  uint32_t reserved = 0;  // never sent
  std::u16string companyId;
  std::u16string trynoId;
  std::u16string kid;
  std::u16string idex;
  std::u16string installedProducts;
  std::u16string did;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  uint8_t flagC = 0;
  uint8_t flagD = 0;
  uint8_t level = 7;
  uint32_t action = 0;
  uint32_t value = 0;

  // The channel and machine fields from the run's identity.
  void FillIdentity(const telemetry::ReportIdentity& identity);
  std::unique_ptr<KDirectTelvo::KInstallReport> BuildRecord() const;
  int SendReport() const;
};

}  // namespace Zentrel
