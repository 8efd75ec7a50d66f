// The installer's own reports: stage and check outcomes of the engine, pairs,
// texts and app-store details, each one record of the public block and one
// block of its table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/installed_products.h"
#include "telemetry/install_report.h"
#include "telemetry/report_identity.h"

namespace Zentrel {

// One block class for all six tables of ZentrelReport.
class ZentrelBlock : public KDirectTelvo::KInstallSerialize {
 public:
  explicit ZentrelBlock(uint16_t tableId) { set_tableId(tableId); }
};

class IZentrelReport {
 public:
  virtual int ReportCheck(int kind, int result, int value, int extra, std::u16string_view text) = 0;
  virtual int ReportStage(int event, int result, int index, int detail,
                          std::u16string_view text) = 0;
  virtual ~IZentrelReport() = default;
  virtual int ReportPair(int first, int second) = 0;
  virtual int ReportText(std::u16string_view text, int value, int first, int second) = 0;
  virtual int ReportDetail(int id, std::u16string_view name, std::u16string_view fileName, int kind,
                           int number, int flag, int result) = 0;
};

// Every operation keeps its arguments, sends one record synchronously and
// returns the send's result (0 accepted, -1 otherwise).
class ZentrelReport : public IZentrelReport {
 public:
  // Where ReportCheck and ReportStage refresh installedProducts from (the
  // machine's products by default); without one the identity's text is kept.
  using ProductsSource = std::function<std::u16string()>;

  ZentrelReport() = default;
  // A short-lived report for engine code away from the detector: the
  // process-wide identity without kid (sent as 0) and Windows code.
  static ZentrelReport FromProcessIdentity();

  int ReportCheck(int kind, int result, int value, int extra, std::u16string_view text) override;
  int ReportStage(int event, int result, int index, int detail, std::u16string_view text) override;
  ~ZentrelReport() override = default;
  int ReportPair(int first, int second) override;
  int ReportText(std::u16string_view text, int value, int first, int second) override;
  int ReportDetail(int id, std::u16string_view name, std::u16string_view fileName, int kind,
                   int number, int flag, int result) override;

  // Set once by the owner when it learns the channel.
  telemetry::ReportIdentity identity;
  uint32_t osVersionCode = 0;
  uint32_t scene = 0;
  ProductsSource productsSource = app::GetInstalledProductsText;

  // The records the operations send, from their arguments and the members
  // above (no refresh, nothing stored); the public block comes first.
  std::unique_ptr<KDirectTelvo::KInstallReport> CheckRecord(int kind, int result, int value,
                                                            int extra,
                                                            std::u16string_view text) const;
  std::unique_ptr<KDirectTelvo::KInstallReport> StageRecord(int event, int result, int index,
                                                            int detail,
                                                            std::u16string_view text) const;
  std::unique_ptr<KDirectTelvo::KInstallReport> PairRecord(int first, int second) const;
  std::unique_ptr<KDirectTelvo::KInstallReport> TextRecord(std::u16string_view text, int value,
                                                           int first, int second) const;
  std::unique_ptr<KDirectTelvo::KInstallReport> DetailRecord(int id, std::u16string_view name,
                                                             std::u16string_view fileName, int kind,
                                                             int number, int flag,
                                                             int result) const;

  // The arguments of the last call of each operation.
  struct CheckArgs {
    int kind = 0, result = 0, value = 0, extra = 0;
    std::u16string text;
  } lastCheck;
  struct StageArgs {
    int event = 0, result = 0, index = 0, detail = 0;
    std::u16string text;
  } lastStage;
  struct PairArgs {
    int first = 0, second = 0;
  } lastPair;
  struct TextArgs {
    std::u16string text;
    int value = 0, first = 0, second = 0;
  } lastText;
  struct DetailArgs {
    int id = 0;
    std::u16string name, fileName;
    int kind = 0, number = 0, flag = 0, result = 0;
  } lastDetail;

  // The fixed values of tables 7988 and 4680.
  const uint32_t stageConstA = 6;
  const uint32_t stageConstB = 2;
  const uint32_t checkConst = 4;

 private:
  void RefreshInstalledProducts();
  std::unique_ptr<KDirectTelvo::KInstallReport> RecordWith(
      std::unique_ptr<ZentrelBlock> block) const;
};

// A record of the public block, built from these texts, and `block`.
std::unique_ptr<KDirectTelvo::KInstallReport> MakeRecord(
    std::u16string_view idex, std::u16string_view companyId, std::u16string_view trynoId,
    std::u16string_view kid, std::unique_ptr<KDirectTelvo::KInstallSerialize> block);

// Sends a record; a missing record (a block that could not be made) fails.
int SendRecord(std::unique_ptr<KDirectTelvo::KInstallReport> record);

}  // namespace Zentrel
