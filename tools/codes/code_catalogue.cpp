/*
 * Holds the single table of code meanings and the look-ups over it. Meaning maps a context to an
 * ordered list of contexts whose entries apply and scans the table for the first entry with one of
 * those contexts and the code. For transfer codes it falls back to libcurl's own message or a
 * generic HTTP status text. Describe and CodeWithMeaning build display text on top of Meaning.
 * Windows turns the reports' OS version code into a name and width without using the table. The
 * table is a constexpr array, so every look-up is a linear scan with no state kept between calls.
 */
#include "code_catalogue.h"

#include <curl/curl.h>

#include <cstdio>

namespace codes {
namespace {

using C = Context;

// Grouped by context; within a context, by code.
constexpr Entry kEntries[] = {
    // Fetching and reading the channel configuration.
    {C::kConfig, 0, "configuration loaded"},
    {C::kConfig, 50, "request failed or returned an empty body"},
    {C::kConfig, 100,
     "decoded text is not a valid configuration (XML error, wrong root, missing check, install "
     "or company, or an invalid company node)"},
    {C::kConfig, 101, "the body decoded to empty text"},

    // The matching step of Init.
    {C::kMatching, 150, "no valid tryno node for the tryno id"},
    {C::kMatching, 252, "path expansion failed while matching"},
    {C::kMatching, 253, "invalid file"},
    {C::kMatching, 261, "no drive with enough free space for a moved package"},

    // Conditions.
    {C::kCondition, 0, "condition holds (also for an empty condition)"},
    {C::kCondition, 200, "condition evaluated to false"},
    {C::kCondition, 201, "no company node or no rule parser in the loaded configuration"},
    {C::kCondition, 202, "the 0/1 expression built from the condition is malformed"},
    {C::kCondition, 204,
     "the condition contains a character other than digits, \"&\", \"(\", \")\", \"|\", \"~\""},

    // The environment check (stage 21), besides the condition's codes.
    {C::kEnvironment, 206, "environment check without a valid tryno node"},
    {C::kEnvironment, 352,
     "the product was uninstalled fewer than Interval days ago (product key)"},
    {C::kEnvironment, 358,
     "the product was uninstalled fewer than Interval days ago (fallback key)"},

    // A package of the download pass (stage 31), besides the condition's codes.
    {C::kDownloadPass, 0, "downloaded (or already in the package cache)"},
    {C::kDownloadPass, 253, "invalid file"},
    {C::kDownloadPass, 254, "download pass or stage 2 without a valid tryno node"},
    {C::kDownloadPass, 262, "file outside the A/B range in the download pass"},

    // A failed download's transfer code: libcurl's (below 100, named by
    // libcurl itself unless given here) or the HTTP status.
    {C::kTransfer, 0, "the download failed without a transfer code (the file did not arrive)"},
    {C::kTransfer, 2, "no libcurl handle could be created"},
    {C::kTransfer, 28, "libcurl operation timeout"},
    {C::kTransfer, 33,
     "libcurl's range error: the server ignored the byte range of a resumed slice"},
    {C::kTransfer, 42, "the transfer was aborted by its progress callback (the user cancelled)"},
    {C::kTransfer, 301, "HTTP 301 Moved Permanently"},
    {C::kTransfer, 302, "HTTP 302 Found"},
    {C::kTransfer, 304, "HTTP 304 Not Modified"},
    {C::kTransfer, 400, "HTTP 400 Bad Request"},
    {C::kTransfer, 401, "HTTP 401 Unauthorized"},
    {C::kTransfer, 403, "HTTP 403 Forbidden"},
    {C::kTransfer, 404, "HTTP 404 Not Found"},
    {C::kTransfer, 408, "HTTP 408 Request Timeout"},
    {C::kTransfer, 410, "HTTP 410 Gone"},
    {C::kTransfer, 416, "HTTP 416 Range Not Satisfiable"},
    {C::kTransfer, 429, "HTTP 429 Too Many Requests"},
    {C::kTransfer, 500, "HTTP 500 Internal Server Error"},
    {C::kTransfer, 502, "HTTP 502 Bad Gateway"},
    {C::kTransfer, 503, "HTTP 503 Service Unavailable"},
    {C::kTransfer, 504, "HTTP 504 Gateway Timeout"},

    // A package's MD5 check (stage 41).
    {C::kVerify, 0, "the package's MD5 matches (or it is a program that is started where it is)"},
    {C::kVerify, 251, "MD5 mismatch in stage 2"},
    {C::kVerify, 253, "invalid file"},
    {C::kVerify, 254, "download pass or stage 2 without a valid tryno node"},
    {C::kVerify, 264, "file outside the A/B range in stage 2"},

    // A package's start (stage 51), besides the condition's codes.
    {C::kInstall, 0, "the package was started"},
    {C::kInstall, 253, "invalid file"},
    {C::kInstall, 263, "file outside the A/B range in stage 4"},
    {C::kInstall, 305, "MD5 mismatch before installing"},
    {C::kInstall, 306, "install stage without a valid tryno node"},
    {C::kInstall, 307, "starting a \"run\" file failed"},

    // The package loader, whose code the install stage reports for a
    // package that did not start.
    {C::kLoader, 302, "moduletype is neither \"exe\" nor \"dll\""},
    {C::kLoader, 303,
     "Prepare failed (empty moduletype or path, or a \"dll\" without funcname); the package "
     "file is deleted"},
    {C::kLoader, 304, "invalid file"},
    {C::kLoader, 311, "loading the library failed"},
    {C::kLoader, 312, "the export named by funcname is missing"},
    {C::kLoader, 313, "no route created the process"},
    {C::kLoader, 314, "empty path"},
    {C::kLoader, 315, "program file missing"},

    // A keyed condition (stage 61).
    {C::kKeyed, 207, "the keyed-condition table is empty or the key is absent"},

    // The self-update check: the stage reached, then its error code.
    {C::kUpdateStage, 0, "a newer build of the installer is ready and is started in its place"},
    {C::kUpdateStage, 1, "the check is disabled by the local switch file"},
    {C::kUpdateStage, 2, "the update description could not be fetched or read"},
    {C::kUpdateStage, 3, "this run was not drawn for the update (probability)"},
    {C::kUpdateStage, 4, "the newer build could not be downloaded"},
    {C::kUpdateStage, 5, "the downloaded build's MD5 does not match"},
    {C::kUpdateError, 354, "the update description has no url"},
    {C::kUpdateError, 355, "the update description has no dir"},
    {C::kUpdateError, 356, "the update description has no md5"},

    // Conversion stages.
    {C::kConversion, 1, "the conversion check started"},
    {C::kConversion, 2, "a click identifier was found"},
    {C::kConversion, 3, "no click identifier was found"},

    // UI events of the two-stage flow (the choice window and its boxes).
    {C::kUiEvent, 4, "the choice window was shown"},
    {C::kUiEvent, 5, "closed (exit confirmed)"},
    {C::kUiEvent, 6, "safe install chosen"},
    {C::kUiEvent, 7, "normal install pressed"},
    {C::kUiEvent, 8, "switched to safe install from the warning"},
    {C::kUiEvent, 9, "normal install confirmed"},
    {C::kUiEvent, 11, "exit from its error page"},

    // Check reports, as kind * 100 + their result field.
    {C::kCheckKind, 3001, "uninstall history (leaf uninstcounts or uninstcountandtime)"},
    {C::kCheckKind, 3002, "VPN connection (leaf vpn)"},
    {C::kCheckKind, 3003, "virtual machine, sandbox or shadow system (leaf vmvare)"},
    {C::kCheckKind, 3004, "city blacklist (leaf cityblacklist)"},
    {C::kCheckKind, 4001,
     "a download timed out, the network answered, and the package is fetched again in slices"},
    {C::kCheckKind, 4002, "a package download failed"},
    {C::kCheckKind, 6001, "a package library is loaded"},
    {C::kCheckKind, 6002, "a package library was loaded; its export is called"},
    {C::kLeafResult, 0, "the leaf's test passed"},
    {C::kLeafResult, 357, "the uninstall-count test did not pass although count was not 0"},
    {C::kLeafResult, 359, "recent uninstalls: within Interval days and at least count of them"},

    // Crashes: the exception code of the crash report.
    {C::kException, 0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {C::kException, 0x80000003, "EXCEPTION_BREAKPOINT"},
    {C::kException, 0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {C::kException, 0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {C::kException, 0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {C::kException, 0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {C::kException, 0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {C::kException, 0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {C::kException, 0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    {C::kException, 0xC0000374, "heap corruption"},
    {C::kException, 0xC0000409, "stack buffer overrun (fast fail)"},
    {C::kException, 0xE06D7363, "C++ exception"},

    // Why a run stopped where no code of its stage says.
    {C::kRunEnd, kNoFurtherRecord, "no further record of the run: nothing tells why"},
    {C::kRunEnd, kExitConfirmed, "the user closed the main window and confirmed the exit"},
    {C::kRunEnd, kChoiceClosed, "the user closed the choice window (exit confirmed)"},
    {C::kRunEnd, kChoiceErrorExit, "the user left the choice window from its error page"},
    {C::kRunEnd, kCrashed, "the installer crashed (a crash report is the run's last word)"},
    {C::kRunEnd, kUpdateHandedOver,
     "the run handed over to a newer build of the installer, whose records did not follow"},
    {C::kRunEnd, kSoftwareManager,
     "the main window ran without the detector: the soft went to the product's software "
     "manager or the app store"},
};

// The contexts whose entries a code is read in, in order: a stage passes
// the condition's codes on unchanged, Init those of the configuration and
// of the matching step.
struct Searched {
  // The contexts to read, in order; slots past count are zero-filled and never read.
  Context list[3];
  // How many leading slots of list are in use, from 1 to 3.
  size_t count;
};

// Order matters because Meaning returns the first match. For kInstall, code 302 has no kInstall
// entry, so the loader's "moduletype is neither" text is found, while 253 stops at kInstall's own
// "invalid file". kInit has no entries of its own and is read only through kConfig and kMatching.
// kEnvironment reads the condition's codes before its own.
Searched SearchedIn(Context context) {
  switch (context) {
    case C::kInit:
      return {{C::kConfig, C::kMatching}, 2};
    case C::kEnvironment:
      return {{C::kCondition, C::kEnvironment}, 2};
    case C::kDownloadPass:
      return {{C::kDownloadPass, C::kCondition}, 2};
    case C::kInstall:
      return {{C::kInstall, C::kLoader, C::kCondition}, 3};
    case C::kKeyed:
      return {{C::kKeyed, C::kCondition}, 2};
    // Every other context, kCondition, kLoader and kTransfer among them, is read only in its own
    // entries.
    default:
      return {{context}, 1};
  }
}

}  // namespace

// Gives the fixed machine-readable name of each context without consulting the table.
std::string_view ContextName(Context context) {
  switch (context) {
    case C::kInit:
      return "init";
    case C::kEnvironment:
      return "environment";
    case C::kDownloadPass:
      return "downloadPass";
    case C::kTransfer:
      return "transfer";
    case C::kVerify:
      return "verify";
    case C::kInstall:
      return "install";
    case C::kLoader:
      return "loader";
    case C::kKeyed:
      return "keyed";
    case C::kCondition:
      return "condition";
    case C::kConfig:
      return "config";
    case C::kMatching:
      return "matching";
    case C::kUpdateStage:
      return "updateStage";
    case C::kUpdateError:
      return "updateError";
    case C::kConversion:
      return "conversion";
    case C::kUiEvent:
      return "uiEvent";
    case C::kCheckKind:
      return "checkKind";
    case C::kLeafResult:
      return "leafResult";
    case C::kException:
      return "exception";
    case C::kRunEnd:
      return "runEnd";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to Context.
  return "?";
}

// Exposes the table itself as a view, in source order, grouped by context as the table's comments
// show.
std::span<const Entry> Entries() { return kEntries; }

// Scans the whole table once per searched context, so an earlier context in SearchedIn wins over a
// later one even when both list the code. Example: kInit with 0 finds kConfig's "configuration
// loaded"; kInit with 253 misses kConfig and finds kMatching's "invalid file".
std::string Meaning(Context context, int64_t code) {
  const Searched searched = SearchedIn(context);
  for (size_t i = 0; i < searched.count; ++i)
    for (const Entry& e : kEntries)
      if (e.context == searched.list[i] && e.code == code) return std::string(e.meaning);
  // The fallbacks apply only after the table misses, so listed transfer codes such as 28 or 404
  // keep the catalogue's wording. Example: transfer 7 becomes "libcurl: " followed by libcurl's
  // message for that code, and 418 becomes "HTTP status 418".
  if (context == C::kTransfer) {
    // libcurl names its own codes; anything from 100 on is the HTTP status
    // of a completed request.
    if (code > 0 && code < 100)
      return std::string("libcurl: ") + curl_easy_strerror(static_cast<CURLcode>(code));
    // Negative codes and codes from 600 on fall through to the empty result.
    if (code >= 100 && code < 600) return "HTTP status " + std::to_string(code);
  }
  // An empty string is the only sign of an unknown code, and Describe relies on it.
  return {};
}

// Turns Meaning's empty result into a visible placeholder, so printed text never shows a bare
// empty meaning.
std::string Describe(Context context, int64_t code) {
  std::string meaning = Meaning(context, code);
  return meaning.empty() ? "not in the catalogue" : meaning;
}

// Exception codes print as 0x plus eight upper-case hex digits, the way the table lists them:
// 0xC0000005 gives "0xC0000005 (EXCEPTION_ACCESS_VIOLATION)". Every other context prints the
// decimal code, as in "999 (not in the catalogue)" for a code the table lacks.
std::string CodeWithMeaning(Context context, int64_t code) {
  std::string text;
  if (context == C::kException) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08llX", static_cast<unsigned long long>(code));
    text = hex;
  } else {
    text = std::to_string(code);
  }
  return text + " (" + Describe(context, code) + ")";
}

// Maps the reports' OS version code with a switch, independent of the entry table. The case labels
// are not in numeric order, and 6, 21 to 26 and anything above 28 reach the default.
WindowsCode Windows(uint32_t code) {
  switch (code) {
    case 1:
      return {"Windows 95 or 98", 0};
    case 2:
      return {"Windows Me", 0};
    case 3:
      return {"Windows 2000", 0};
    case 4:
      return {"Windows NT 4 or older", 0};
    case 5:
      return {"Windows XP x64 or Server 2003", 0};
    case 7:
      // The XP codes come in pairs that differ only in width: 7 and 8 are 64-bit, 27 and 28 are
      // 32-bit.
      return {"Windows XP, service pack 2 or earlier", 64};
    case 8:
      return {"Windows XP, service pack 3 or later", 64};
    case 27:
      return {"Windows XP, service pack 2 or earlier", 32};
    case 28:
      return {"Windows XP, service pack 3 or later", 32};
    case 9:
      return {"Windows Vista", 32};
    case 10:
      return {"Windows Vista", 64};
    case 11:
      return {"Windows 7", 32};
    case 12:
      return {"Windows 7", 64};
    case 13:
      return {"Windows Server 2008 or 2008 R2", 32};
    case 14:
      return {"Windows Server 2008 or 2008 R2", 64};
    case 15:
      return {"Windows 8", 32};
    case 16:
      return {"Windows 8", 64};
    case 17:
      return {"Windows 8.1", 32};
    case 18:
      return {"Windows 8.1", 64};
    case 19:
      return {"Windows 10", 32};
    case 20:
      return {"Windows 10", 64};
    // Code 0 covers several systems at once, so its width is left at 0.
    case 0:
      return {"Windows 11, a server from 2012 on, or not known (code 0)", 0};
    // Bits are 0 here as well, so callers can tell an unknown code from code 0 only by the name.
    default:
      return {"not a Windows code of the installer", 0};
  }
}

}  // namespace codes
