// The one catalogue of the codes the installer reports and the tools name:
// stage results, condition and transfer codes, the self-update check's stages
// and errors, conversion stages, the two-stage flow's UI events, check
// report kinds, crash exception codes and the Windows code of the reports,
// each with what it means. zentrel-telemetry's report and zentrel-config's
// explain both read their texts here.
//
// A number means different things in different places (253 is an invalid
// file in the download pass; 200 is a false condition, or an HTTP status
// after a failed transfer), so every look-up names the place it was read in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace codes {

// Where a code was read.
enum class Context {
  kInit,          // stage 11: the detector's Init (configuration, then matching)
  kEnvironment,   // stage 21: the environment check
  kDownloadPass,  // stage 31: a package of the download pass
  kTransfer,      // stage 31 after a failed download: libcurl's code or the HTTP status
  kVerify,        // stage 41: a package's MD5 check
  kInstall,       // stage 51: a package's start (the loader's codes included)
  kLoader,        // the package loader and the program launch
  kKeyed,         // stage 61: a keyed condition
  kCondition,     // a condition string's evaluation
  kConfig,        // fetching and reading the channel configuration
  kMatching,      // the matching step of Init
  kUpdateStage,   // the self-update check's stage (update report, first value)
  kUpdateError,   // its error code (second value)
  kConversion,    // the conversion stage
  kUiEvent,       // a UI event of the two-stage flow (action)
  kCheckKind,     // the kind of a check report (kind * 100 + its result field)
  kLeafResult,    // a leaf report's result code (check kind 30)
  kException,     // a crash's exception code
  kRunEnd,        // why a run stopped where no code says (the report's own reasons)
};

struct Entry {
  Context context;
  int64_t code;
  std::string_view meaning;
};

// A short name of the context for machine-readable output ("transfer").
std::string_view ContextName(Context context);

// Every entry, grouped by context.
std::span<const Entry> Entries();

// The meaning of `code` read in `context`; empty when the catalogue has none.
std::string Meaning(Context context, int64_t code);

// The meaning, or a text that says the catalogue does not know the code.
std::string Describe(Context context, int64_t code);

// "252 (path expansion failed while matching)": the code with its meaning.
std::string CodeWithMeaning(Context context, int64_t code);

// Why a run stopped where no code of its stage says (Context::kRunEnd).
enum RunEnd : int64_t {
  kNoFurtherRecord = 1,
  kExitConfirmed = 2,
  kChoiceClosed = 3,
  kChoiceErrorExit = 4,
  kCrashed = 5,
  kUpdateHandedOver = 6,
  kSoftwareManager = 7,
};

// The Windows code of the stage and check reports (OsVersionCode): which
// Windows, and its width when the code tells it (32 or 64; 0 when not).
struct WindowsCode {
  std::string_view name;
  int bits = 0;
};
WindowsCode Windows(uint32_t osVersionCode);

}  // namespace codes
