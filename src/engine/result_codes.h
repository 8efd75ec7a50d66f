// The engine's result codes, all of them, so that a number is never given
// twice: the codes of the configuration, the conditions, the download, the
// package's place, the install, the store route, the detector and the update
// check. They travel in the install records and the log, so a retired code
// stays here as a comment and its number is not reused. The launch cascade's
// codes (313 to 315) are app's (app/launch.h); the transfer's are net's.
#pragma once

namespace engine {

// Results of KInstallConfigMgr::FetchConfig.
inline constexpr int kConfigLoaded = 0;
inline constexpr int kConfigRequestFailed = 50;  // no answer, an error status or an empty body
inline constexpr int kConfigInvalid = 100;       // the text is not a valid configuration
inline constexpr int kConfigUndecodable = 101;   // the body is not a sound signed document

// Codes of CheckCondition.
inline constexpr int kConditionHolds = 0;
inline constexpr int kConditionFalse = 200;
inline constexpr int kConditionNoRules = 201;
inline constexpr int kConditionMalformed = 202;
inline constexpr int kConditionBadCharacter = 204;

// Codes of DownloadToFile.
inline constexpr int kDownloadNoTarget = 51;     // empty url or path
inline constexpr int kDownloadFileMissing = 53;  // the transfer succeeded but no file is there
inline constexpr int kDownloadFailed = 250;      // transferCode holds the transfer's code
inline constexpr int kDownloadRejected = 55;     // complete, but the caller's check refused it

// Codes of PlacePackagePath (the matching step passes them on).
inline constexpr int kPathExpandFailed = 252;
inline constexpr int kNoDriveForPackage = 261;
// The protected folder a moved package is downloaded into could not be made
// (the download pass reports it for the file; nothing is downloaded or
// started from elsewhere instead).
inline constexpr int kPackageFolderFailed = 265;

// Codes of InstallPackage (313, 314, 315 come from the launch cascade).
inline constexpr int kInstallBadModuleType = 302;
inline constexpr int kInstallPrepareFailed = 303;  // the package file is deleted
inline constexpr int kInstallInvalidFile = 304;
inline constexpr int kLibraryLoadFailed = 311;
inline constexpr int kLibraryExportMissing = 312;

// Codes of InstallThroughSoftwareManagerOrStore besides 0, the download's
// codes and kMd5Mismatch (251).
// 313: app::kLaunchNoRoute, the program or package did not start by any route.
inline constexpr int kNoInstallRoute = 316;  // no software manager, no complete store route

// Codes of the detector (the configuration's and the conditions' codes pass
// through unchanged).
inline constexpr int kDetectorNoTarget = 54;       // _DownloadSinglePacket without url or path
inline constexpr int kDetectorNoTryno = 150;       // no valid tryno node for the tryno id
inline constexpr int kEnvironmentNoTryno = 206;    // environment check without a tryno node
inline constexpr int kKeyedConditionAbsent = 207;  // no keyed condition for the key
inline constexpr int kMd5Mismatch = 251;           // stage 2
inline constexpr int kFileInvalid = 253;           // an invalid file
inline constexpr int kStageNoTryno = 254;          // download pass or MD5 stage
inline constexpr int kDownloadAbExcluded = 262;    // A/B range, download pass
inline constexpr int kInstallAbExcluded = 263;     // A/B range, install stage
inline constexpr int kVerifyAbExcluded = 264;      // A/B range, MD5 stage
inline constexpr int kInstallMd5Mismatch = 305;    // before installing
inline constexpr int kInstallNoTryno = 306;        // install stage without a tryno node
inline constexpr int kRunFileStartFailed = 307;    // a "run" file did not start
// The user confirmed the exit: no further package or program is started.
inline constexpr int kRunCancelled = 308;
inline constexpr int kUninstalledRecently = 352;         // time from the product's key
inline constexpr int kUninstalledRecentlyClasses = 358;  // time from the classes key
// Note: 261 (kNoDriveForPackage, above) also arrives from a download whose file
// could not be written (net::kDownloadWriteFailed); a full disk is its usual
// cause too. Reports tell the two apart by their stage.

// Error codes of the report: a member of the description missing or empty
// (an md5 that is not 32 hexadecimal digits counts as missing), or a build
// address that is not https (the build is only fetched over HTTPS).
inline constexpr int kUpdateUrlNotHttps = 353;
inline constexpr int kUpdateNoUrl = 354;
inline constexpr int kUpdateNoDir = 355;
inline constexpr int kUpdateNoMd5 = 356;

}  // namespace engine
