// The catalogue of codes against the installer's own constants: every code a
// stage report can carry has its meaning where it is read, and the Windows
// codes the reports carry all have a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launch.h"
#include "code_catalogue.h"
#include "engine/condition_rules.h"
#include "engine/detector.h"
#include "engine/install_config_mgr.h"
#include "engine/os_version.h"
#include "engine/package_loader.h"
#include "engine/package_path.h"
#include "engine/update_checker.h"
#include "ui/choice_window.h"

namespace {

using codes::Context;

TEST(CodeCatalogue, EveryCodeAStageReportsHasItsMeaningThere) {
  using namespace engine;
  const std::vector<int> conditions = {kConditionFalse, kConditionNoRules, kConditionMalformed,
                                       kConditionBadCharacter};
  const struct {
    Context context;
    std::vector<int> codes;
  } cases[] = {
      {Context::kInit,
       {kConfigRequestFailed, kConfigInvalid, kConfigUndecodable, kDetectorNoTryno,
        kPathExpandFailed, kFileInvalid, kNoDriveForPackage}},
      {Context::kEnvironment,
       {kEnvironmentNoTryno, kUninstalledRecently, kUninstalledRecentlyClasses}},
      {Context::kDownloadPass, {kFileInvalid, kStageNoTryno, kDownloadAbExcluded}},
      {Context::kVerify, {kMd5Mismatch, kFileInvalid, kStageNoTryno, kVerifyAbExcluded}},
      {Context::kInstall,
       {kFileInvalid, kInstallAbExcluded, kInstallMd5Mismatch, kInstallNoTryno, kRunFileStartFailed,
        kInstallBadModuleType, kInstallPrepareFailed, kInstallInvalidFile, kLibraryLoadFailed,
        kLibraryExportMissing, app::kLaunchNoRoute, app::kLaunchEmptyPath,
        app::kLaunchMissingFile}},
      {Context::kKeyed, {kKeyedConditionAbsent}},
      {Context::kUpdateError, {kUpdateNoUrl, kUpdateNoDir, kUpdateNoMd5}},
      {Context::kUpdateStage,
       {kUpdateReady, kUpdateSwitchedOff, kUpdateDescription, kUpdateNotDrawn, kUpdateDownload,
        kUpdateVerify}},
      {Context::kUiEvent,
       {4, 7, 11, ui::kChoiceClosed, ui::kChoiceSafe, ui::kChoiceSwitchedSafe, ui::kChoiceNormal}},
  };
  for (const auto& c : cases) {
    std::vector<int> all = c.codes;
    // The stages that evaluate conditions pass their codes on.
    if (c.context == Context::kEnvironment || c.context == Context::kDownloadPass ||
        c.context == Context::kInstall || c.context == Context::kKeyed)
      all.insert(all.end(), conditions.begin(), conditions.end());
    for (int code : all)
      EXPECT_FALSE(codes::Meaning(c.context, code).empty())
          << codes::ContextName(c.context) << " " << code;
  }

  // One number, two places: an invalid file in the download pass, a status
  // after a failed transfer; and what the catalogue does not know, it says.
  EXPECT_EQ(codes::Meaning(Context::kDownloadPass, kFileInvalid), "invalid file");
  EXPECT_EQ(codes::Meaning(Context::kTransfer, 253), "HTTP status 253");
  EXPECT_EQ(codes::Meaning(Context::kTransfer, 404), "HTTP 404 Not Found");
  EXPECT_EQ(codes::Meaning(Context::kTransfer, 7).rfind("libcurl: ", 0), 0u);
  EXPECT_EQ(codes::Describe(Context::kVerify, 999), "not in the catalogue");
  EXPECT_EQ(codes::CodeWithMeaning(Context::kException, 0xC0000005),
            "0xC0000005 (EXCEPTION_ACCESS_VIOLATION)");
}

TEST(CodeCatalogue, EveryWindowsCodeOfTheReportsHasANameAndItsWidth) {
  for (int kind = 1; kind <= 13; ++kind)
    for (bool is64 : {false, true})
      for (uint32_t servicePack : {2u, 3u}) {
        const uint32_t code = engine::OsVersionCodeOf(kind, is64, servicePack);
        const codes::WindowsCode windows = codes::Windows(code);
        EXPECT_NE(windows.name, codes::Windows(999).name) << "kind " << kind;
        // The code tells the width from XP on; before (and for 0) it does not.
        if (kind >= 6 && code != 0) EXPECT_EQ(windows.bits, is64 ? 64 : 32) << "kind " << kind;
      }
}

}  // namespace
