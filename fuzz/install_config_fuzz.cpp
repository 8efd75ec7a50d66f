// Feeds arbitrary text to the channel configuration's parser (the decoder is
// fuzzed on its own: the fuzzer cannot forge signed blocks), with leaves that
// always hold. Checks: a parse that succeeds leaves a valid company node whose
// trynos and files all meet the validity rules, and one that fails changes
// nothing of what a previous sound document left.
#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "app/run_context.h"
#include "engine/install_config_mgr.h"
#include "fuzz_machine.h"
#include "fuzz_require.h"

namespace {

using engine::CheckLeafKind;
using fuzzsupport::Require;

class HoldingLeaf : public engine::ICheckLeaf {
 public:
  HoldingLeaf(CheckLeafKind kind, int32_t id) : ICheckLeaf(kind, id) {}
  bool Check() override { return true; }
};

engine::CheckLeafFactory Leaves() {
  return [](CheckLeafKind kind, int32_t id, const tinyxml2::XMLElement&) {
    return std::make_unique<HoldingLeaf>(kind, id);
  };
}

constexpr char kSound[] =
    "<root><check/><install><company id='1' version='1'><tryno id='1' version='1'>"
    "<dlfile moduletype='run' path='p'/></tryno></company></install></root>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool machine = (fuzzsupport::UseFuzzMachine(), true);
  (void)machine;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (int source : {0, 2}) {
    app::RunContext context;
    context.source = source;
    engine::KInstallConfigMgr config(context);
    config.SetLeafFactory(Leaves());
    Require(config.Parse(kSound));
    const engine::KCompanyNode* before = config.company();
    if (!config.Parse(text)) {
      Require(config.company() == before && config.company()->FindTryno(1) != nullptr);
      continue;
    }
    const engine::KCompanyNode* company = config.company();
    Require(company != nullptr && company->IsValid());
    for (const auto& [id, tryno] : company->trynos) {
      Require(tryno->id == id && tryno->IsValid() && company->FindTryno(id) == tryno.get());
      Require(tryno->File(tryno->FileCount()) == nullptr);
      for (const auto& file : tryno->files) {
        Require(file->IsValid() && file->downloadTime > 0 && file->uninitFuncName.empty());
        if (source == 2) {
          // The value of "-rs:" is gone: nothing but a blank before the next switch.
          const size_t at = file->param.find(u"-rs:");
          if (at != std::u16string::npos) {
            const size_t after = at + 4;
            Require(after == file->param.size() || file->param.compare(after, 2, u" -") == 0);
          }
        }
      }
    }
    for (const auto& item : config.runItems())
      Require(!item->path.empty() && item->param.find(u"#@#") == std::u16string::npos);
    int32_t failed = 0;
    std::u16string pattern;
    config.CheckCondition("1&2|~3", failed, pattern);
  }
  return 0;
}
