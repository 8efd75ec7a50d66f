// The installer's main window (layout 11001): it starts hidden behind its
// tray icon, runs the install engine on a worker thread, shows the download,
// a simulated installation progress and the success or error page, asks
// before it lets the user abort, and closes itself when the channel says so.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/detector_sequence.h"
#include "engine/engine_window.h"
#include "platform/threads.h"
#include "ui/speed_window.h"
#include "ui/worker_link.h"
#include "uifw/host.h"

namespace ui {

using platform::WindowHandle;

inline constexpr uint32_t kTrayIconId = 2;
// The maker's privacy page (the main window's and the choice window's link).
inline constexpr char16_t kPrivacyPage[] = u"https://www.halvane.com/vorel/privacy.html";

struct MainWindowOptions {
  int32_t companyId = 0, trynoId = 0, kid = 0;
  int variant = 0;  // the run context's source
  int scene = 0;
  bool silent = false;
  // installconfig.ini: autoclose, delaytime, imagecounts.
  bool autoClose = false;
  int delaySeconds = 2;
  int imageCount = 1;
  // The worker's body: by default the detector's run (Init, the stages) told
  // to the window through the link.
  std::function<void(WorkerLink&)> worker;
  // The exit confirmation (tests answer it themselves).
  std::function<int(WindowHandle parent, bool logo)> confirmExit;
  // Opens a web page (licence, help, privacy).
  std::function<void(std::u16string_view)> openPage;
  // Opens the customer-service chat (the chat client when installed).
  std::function<void(std::u16string_view)> openChat;
  // The notice shown on leaving while the product waits for a restart.
  std::function<void(WindowHandle parent, bool logo)> restartNotice;
  // The recommendation pop-up's button text (installconfig.ini); the pop-up
  // itself (tests answer it themselves).
  std::u16string recommendButtonText;
  std::function<int(WindowHandle parent, const std::u16string& background,
                    const std::u16string& buttonText)>
      recommend;
  // The channel's resource folder (its soft.ico is the speed window's icon).
  std::u16string resourceFolder;
  // The two-stage flow's packet folder (soft.ico, softtemprory.png).
  std::u16string packageFolder;
  // The run's soft (its details read) has a file that is no ".exe": the
  // window speaks of downloading, not installing.
  bool downloadOnly = false;
  // The soft's logo for scene 5, fetched when the window is made: true
  // when it arrived at the path (tests stand in for the network; unset, the
  // download).
  std::function<bool(std::u16string_view url, std::u16string_view path)> fetchLogo;
  // The speed window's events as reports (text, value, first, second); by
  // default a ZentrelReport of the run's identity.
  std::function<void(std::u16string_view text, int value, int first, int second)> reportText;
};

// The telemetry flags of the window's summary report.
struct MainWindowFlags {
  bool trayRestored = false, exitConfirmed = false, hiddenByUser = false, startedByUser = false,
       exitDeclined = false, installFailed = false, installing = false;
  int uiFlags = 0;  // bit 0 custom area opened, bit 1 a folder browsed
};

class KDetectorMainDlg : public uifw::CVuxDialogViewEx {
 public:
  explicit KDetectorMainDlg(MainWindowOptions options);
  ~KDetectorMainDlg() override;

  const MainWindowFlags& flags() const { return flags_; }
  const std::u16string& softName() const { return softName_; }
  const std::u16string& trayTip() const { return trayTip_; }
  int installPercent() const { return installPercent_; }
  WindowHandle pathEdit() const { return pathEdit_; }
  bool errorShown() const { return errorShown_; }
  bool customAreaOpen() const { return customAreaOpen_; }
  // The window was made (its worker started, or a queued restart ended it).
  bool initialised() const { return initialised_; }
  // The speed-download window while it exists.
  KSpeedDowndloadDlg* speedWindow() const { return speedWindow_.get(); }

 protected:
  bool OnInitDialog() override;
  void OnNotify(const uifw::VuxNotifyInfo& info) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override;

 private:
  void StartInstallation();
  // Tray tip by status type; types only move forward.
  void Status(int type, int value);
  void Balloon(const std::u16string& text);
  void ShowErrorPage(int entry);
  void CloseRequest();
  void ShowPathCheck(int code);
  void SetCustomArea(bool open);
  void StopWorker();
  int NextRandom();
  void SpeedEvent(uintptr_t event, intptr_t value);
  // Adds the tray icon; again when it was there (the shell may have lost
  // it). True when added.
  bool AddTray();
  // The channel's look (variant_looks.cpp).
  void ApplyVariantLook();
  void CommonNewLook(bool errorAdjustments);
  // The error page's look of the variant; false when the variant tells its
  // own error (variant 2) and the page's table is not used.
  bool ErrorLook();
  void Scene5Look();
  void Scene5Frame();
  std::u16string SoftLogoFile() const;

  MainWindowOptions options_;
  std::shared_ptr<WorkerLink> link_ = std::make_shared<WorkerLink>();
  platform::Thread worker_;
  MainWindowFlags flags_;
  std::u16string softName_ = u"软件";
  std::u16string progressLabel_;
  std::u16string trayTip_;
  std::u16string defaultPath_;
  std::u16string installPath_;
  WindowHandle pathEdit_ = 0;
  bool trayAdded_ = false;
  bool customAreaOpen_ = false;
  bool initialised_ = false;
  std::unique_ptr<KSpeedDowndloadDlg> speedWindow_;
  bool speedWindowMade_ = false;
  int speedLabel_ = 0;
  std::u16string speedName_;
  int lastPercent_ = 0;
  int shownStatus_ = 0;
  int installPercent_ = 0;
  int bannerIndex_ = 0;
  uint32_t random_ = 0;
  bool errorShown_ = false;
  int scene5Frame_ = 0, scene5Offset_ = 0, scene5Step_ = 1;
};

// The customer-service chat's address: the web address the installer's
// folder names (data\operation_contact.dat, [FeedBack] MarketQQLink), or the
// built-in one when that is missing or not an http or https address.
std::u16string CustomerServiceAddress();

// The main window run modally: 0 when closed from the window, 2 when the
// worker ended the run, -1 when the window could not be made (its worker
// never ran).
int RunMainWindow(MainWindowOptions options);

}  // namespace ui
