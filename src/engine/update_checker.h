// The self-update check: before anything is shown the installer may hand
// over to a newer build of itself. The update description (jcqgx.ini, section
// UiExe) names the build's address, its MD5, the folder to keep it in and the
// share of installations that take it; a chosen build is downloaded (or the
// one verified by an earlier run is reused), its MD5 checked, and it is
// started with the installer's own command line plus " -update:0".
//
// The description and the build come over HTTPS only, with the certificate
// checked (redirects too): a description from anywhere else is ignored. The
// file started is exactly the one whose MD5 matched, held open against
// writers and checked once more just before the start.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "engine/result_codes.h"
#include "platform/threads.h"

namespace engine {

// Where the update description is fetched from: the compiled default, a
// channel's [services] update, or a test's base. An empty override restores
// the default. No final slash; the description is base + kUpdateDescriptionPath.
inline constexpr std::u16string_view kDefaultUpdateServerBase = u"https://upd.vorel.halvane.com";
inline constexpr std::u16string_view kUpdateDescriptionPath = u"/defend/o1/jcqgx.ini";
void SetUpdateServerBase(std::u16string_view base);
std::u16string UpdateServerBase();

// The local switch file beside the installer: [updatecheck] switch, 1 unless
// it says otherwise.
inline constexpr std::u16string_view kUpdateSwitchFileName = u"jcqgxkg.ini";

// Registry record of the last verified build (HKEY_CLASSES_ROOT).
inline constexpr std::u16string_view kUpdateRecordKey =
    u"CLSID\\{79B5BC47-CEA1-4772-B433-7D1B3139F278}\\Implemented "
    u"Categories\\{607568DD-B059-434b-B7E7-38EC51998F8E}";
inline constexpr std::u16string_view kUpdateRecordValue = u"UiExePath";

// Stages of the report: 1 switched off, 2 the description, 3 not drawn,
// 4 the download, 5 the MD5 check; 0 a build is ready.
enum UpdateStage : uint32_t {
  kUpdateReady = 0,
  kUpdateSwitchedOff = 1,
  kUpdateDescription = 2,
  kUpdateNotDrawn = 3,
  kUpdateDownload = 4,
  kUpdateVerify = 5,
};

// What the last check reported.
struct UpdateOutcome {
  uint32_t stage = 0;
  uint32_t error = 0;     // 353-356; the fetch's code; the transfer's code
  uint32_t download = 0;  // DownloadToFile's result
};

// Reads a private-profile text (INI as the Windows profile functions read
// it: sections and keys without regard to case, the first of each taken,
// blanks around keys and values dropped, one pair of enclosing quotes
// removed, other lines ignored). False when the key is absent.
bool ProfileValue(std::u16string_view text, std::u16string_view section, std::u16string_view key,
                  std::u16string& value);
// The value as the profile functions read an integer (leading sign and
// digits; 0 when there are none), or `fallback` when the key is absent.
int ProfileInt(std::u16string_view text, std::u16string_view section, std::u16string_view key,
               int fallback);
// A profile file's bytes as text: UTF-16LE with its byte-order mark, UTF-8
// with its mark, otherwise the system code page.
std::u16string ProfileText(std::string_view bytes);

class UpdateChecker {
 public:
  // Seeds the draw with the current time.
  UpdateChecker();
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // The process's checker.
  static UpdateChecker& Instance();

  // 1 when a verified newer build is ready to start, else 0. Sends the
  // update report (stage, error, download result) in every case.
  int CheckForUpdate();
  // Starts the verified build with "<commandLine> -update:0" after checking
  // its MD5 once more under a hold that denies writing. False when no build
  // is ready, the file changed, or the start failed.
  bool StartUpdatedBuild(std::u16string_view commandLine);

  // Tests: the draw (0 to 9999) in place of the generator; null restores it.
  void SetDrawForTesting(std::function<uint32_t()> draw);
  UpdateOutcome lastOutcome() const;
  // The file a ready build will be started from (empty when none is ready).
  std::u16string readyPath() const;

 private:
  int Check();
  int Finish(uint32_t stage, uint32_t error, uint32_t download, int result);

  mutable platform::Mutex lock_;
  std::minstd_rand generator_;
  std::function<uint32_t()> draw_;
  std::u16string section_;
  std::u16string valueName_;
  std::u16string url_;
  std::u16string md5_;  // upper case
  std::u16string target_;
  int32_t probability_ = 0;
  std::u16string ready_;  // the file whose MD5 matched
  UpdateOutcome outcome_;
};

}  // namespace engine
