// The two-stage flow of the software-manager and search-portal looks: the
// choice window (layout 11006) asks for the safe install or the normal
// download, then the main window runs in the look that the choice gave.
#pragma once

#include <functional>
#include <string>

#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "uifw/host.h"

namespace ui {

// Results of the choice window.
inline constexpr int kChoiceClosed = 5;        // exit confirmed
inline constexpr int kChoiceSafe = 6;          // safe install chosen
inline constexpr int kChoiceSwitchedSafe = 8;  // switched to it from the warning
inline constexpr int kChoiceNormal = 9;        // normal install confirmed
inline constexpr int kChoiceErrorExit = 10;    // exit from its error page

struct ChoiceWindowOptions {
  std::u16string packageFolder;   // where the soft's logo is written
  bool searchPortalMode = false;  // the variant-3 form
  bool softIdKnown = false;
  // Stand-ins for tests; unset, the real ones: the exit confirmation and the
  // normal-install warning, the privacy page, the soft's logo fetch (true
  // when it arrived), the UI events (action, value) for the report queue.
  std::function<int(WindowHandle parent)> confirmExit;
  std::function<int(WindowHandle parent)> warnNormalInstall;
  std::function<void(std::u16string_view)> openPage;
  std::function<bool(std::u16string_view url, std::u16string_view path)> fetchLogo;
  std::function<void(int action, int value)> report;
};

class KDetectorMainDlgShell : public uifw::CVuxDialogViewEx {
 public:
  explicit KDetectorMainDlgShell(ChoiceWindowOptions options);

 protected:
  bool OnInitDialog() override;
  void OnNotify(const uifw::VuxNotifyInfo& info) override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wp, intptr_t lp, bool& handled) override;

 private:
  void SetUpLook();
  void Event(int action);

  ChoiceWindowOptions options_;
};

// The normal-install warning's box: 1 go on with the normal install, 2
// switch to the safe install.
NewMsgboxArgs NormalInstallWarningArgs();

// The choice window run modally: its result.
int RunChoiceWindow(ChoiceWindowOptions options);

// The flow: the report queue runs for its UI events; the choice window
// (skipped, with scene 1, while the product is there or waits for its
// restart); then, unless the choice was to leave, the main window with the
// scene the choice gave. Returns the main window's result, or the choice
// window's when it ended the run. Tests stand in for either window.
int RunTwoStageFlow(MainWindowOptions options, ChoiceWindowOptions choice,
                    const std::function<int(ChoiceWindowOptions)>& runChoice = RunChoiceWindow,
                    const std::function<int(MainWindowOptions)>& runMain = RunMainWindow);

}  // namespace ui
