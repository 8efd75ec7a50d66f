// The main window's channel looks (variants 1 to 5) and their error pages.
#include "ui/variant_looks.h"

#include <string>

#include "base/text.h"
#include "engine/package_loader.h"
#include "engine/soft_detail.h"
#include "platform/file.h"
#include "platform/image.h"
#include "platform/system_info.h"
#include "ui/main_window.h"
#include "ui/main_window_layout.h"
#include "uifw/controls.h"
#include "uifw/pools.h"

namespace ui {

using namespace platform;
using namespace main_layout;

namespace {

constexpr uint32_t kScene5Interval = 83;
constexpr int kHaloFrames = 24, kFrameTravel = 11;

std::string Number(int value) { return std::to_string(value); }

}  // namespace

// The window goes half the leftover space in from the work area's top-left corner. For example, a
// work area 0..1920 wide with a width of 602 gives left = (1920 − 602) / 2 = 659. A window larger
// than the area gets a negative margin and overhangs both edges by the same amount.
void CentreOnWorkArea(WindowHandle window, int width, int height) {
  const Rect area = WorkArea();
  const int left = area.left + (area.right - area.left - width) / 2;
  const int top = area.top + (area.bottom - area.top - height) / 2;
  MoveAppWindow(window, Rect{left, top, left + width, top + height});
}

// Success means DownloadToFile returned 0. The status it writes into `code` is read by nobody.
// PictureFileDecodes and the 10 are handed to the download, and it is the download that applies
// them.
bool FetchPicture(std::u16string_view url, std::u16string_view path) {
  int code = 0;
  return engine::DownloadToFile(url, path, &code, nullptr, 10, PictureFileDecodes) == 0;
}

// The engine fills both strings in place, then each one gets its label prefixed. Whatever the
// caller passed in is overwritten.
void OwnVersionTexts(std::u16string& version, std::u16string& size) {
  engine::GetOwnVersionAndSize(version, size);
  version = u"版本号：" + version;
  size = u"文件大小：" + size;
}

// The length is counted in UTF-16 code units, not glyphs. A 10-unit name gets a four-character
// suffix. An 11-unit name gets 一键安装 when installing and stays bare when only downloading.
std::u16string SoftTitle(std::u16string_view name, bool downloadOnly) {
  std::u16string title(name);
  if (name.size() < 11)
    title += downloadOnly ? u"纯净安全下载" : u"纯净安全安装";
  else if (!downloadOnly)
    title += u"一键安装";
  return title;
}

// Only the first "%s" is replaced. A template without one comes back unchanged, and `value` is
// inserted without being scanned again.
std::u16string FillTemplate(std::u16string_view templ, std::u16string_view value) {
  std::u16string out(templ);
  const size_t at = out.find(u"%s");
  if (at != std::u16string::npos) out.replace(at, 2, value);
  return out;
}

// Each of the five characters becomes its entity and every other code unit is copied as it is.
// Empty input gives empty output.
std::u16string EscapeMarkup(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'\'':
        out += u"&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The resource folder is used for variant 5 or when no package folder is set; otherwise the
// package folder is used. The fixed file name is appended either way. The path is returned whether
// or not the file exists, and callers test it with PictureFileDecodes.
std::u16string KDetectorMainDlg::SoftLogoFile() const {
  // Scene 5 fetches the logo into the channel's resources; the two-stage
  // flow's choice window into its packet folder (the same folder).
  return cf::text::JoinPath(options_.variant == 5 || options_.packageFolder.empty()
                                ? options_.resourceFolder
                                : options_.packageFolder,
                            u"softtemprory.png");
}

// Variants 1, 2, 3 and Scene5Look call this. It moves the minimise and close buttons to their new
// skins near the top right, hides the old footer, head logo and title, and stretches the banner
// over the whole window. errorAdjustments also moves the error text and button.
void KDetectorMainDlg::CommonNewLook(bool errorAdjustments) {
  SetCtrlAttribute(kMinimiseButton, "skin", "minimize_new");
  SetCtrlAttribute(kMinimiseButton, "pos", "-45,15,-32,27");
  SetCtrlAttribute(kCloseButton, "skin", "close_new");
  SetCtrlAttribute(kCloseButton, "pos", "-24,15,-12,27");
  ShowCtrl(kFooter, false);
  ShowCtrl(kHeadLogo, false);
  ShowCtrl(kTitle, false);
  if (errorAdjustments) {
    SetCtrlAttribute(kErrorText, "class", "error_page_text_foot_new");
    SetCtrlAttribute(kErrorText, "pos", "0,203,-0,235");
    SetCtrlAttribute(kErrorButton, "pos", "-371,-110,-231,-74");
  }
  SetCtrlAttribute(kBanner, "pos", "0,0,-0,-0");
}

void KDetectorMainDlg::ApplyVariantLook() {
  const engine::SoftDetail& soft = engine::TheSoftDetail();
  // The looks that put their own picture on image 3 keep it: the rotation
  // of the plain banners (timer 2) would paint a 458 × 224 banner over it.
  // The driver-product look keeps the plain window and its banners.
  const int v = options_.variant;
  if (v == 1 || v == 2 || v == 3 || v == 5) KillWindowTimer(window(), kTimerBanner);
  // A logo that is not there or does not decode leaves its place to the
  // default icon.
  const std::u16string logo = SoftLogoFile();
  const bool haveLogo = PictureFileDecodes(logo);
  switch (options_.variant) {
    case 1:
      CentreOnWorkArea(window(), 602, 402);
      // On an error page, variant 1 only resizes and centres the window, so the error look set by
      // ErrorLook stays.
      if (errorShown_) break;
      SetCtrlAttribute(kBanner, "skin", "mainbg_new");
      CommonNewLook(false);
      SetCtrlAttribute(kPage200, "pos", "0,-105,-0,-15");
      // The last skin set wins: a valid soft detail replaces mainbg_new, and scene 1 below
      // replaces that in turn.
      if (soft.valid) SetCtrlAttribute(kBanner, "skin", "varover_mainbg_new");
      if (haveLogo) SetCtrlAttributeW(kSoftLogo, "filepath", logo);
      // Exactly one of the two is shown: the fetched logo if it decodes, else the default icon.
      ShowCtrl(haveLogo ? kSoftLogo : kDefaultIcon, true);
      SetCtrlText(kSoftTitle, SoftTitle(soft.softname, options_.downloadOnly));
      ShowCtrl(kSoftTitle, true);
      if (options_.scene == 1) {
        SetCtrlAttribute(kBanner, "skin", "varover_common_install_ui");
        SetCtrlAttribute(kSoftLogo, "pos", "90,122,150,182");
        SetCtrlAttribute(kDefaultIcon, "pos", "90,122,150,182");
        SetCtrlAttribute(kSoftTitle, "pos", "170,135,-88,163");
        SetCtrlAttribute(kPage200, "pos", "0,220,-0,-4");
      }
      break;
    case 2:
      CentreOnWorkArea(window(), 602, 402);
      // The downloader layout is set only on the normal page. CommonNewLook with the error
      // adjustments runs in both states, so the error page also gets the new buttons and error
      // positions.
      if (!errorShown_) {
        SetCtrlAttribute(kBanner, "skin", "downloader_progressbar");
        ShowCtrl(kDownloadTitle, true);
        SetCtrlText(kDownloadTitle, u"软件正在下载安装....");
        SetCtrlAttribute(kStatusText, "pos", "20,51,-20,63");
        SetCtrlAttribute(kPercentText, "pos", "-60,21,-20,33");
        SetCtrlAttribute(kProgressBar, "pos", "20,73,-20,76");
      }
      CommonNewLook(true);
      break;
    case 3: {
      CentreOnWorkArea(window(), 409, 520);
      // Variant 3 asks for the error adjustments only when no error is shown; its error layout
      // comes from case 3 of ErrorLook instead.
      CommonNewLook(!errorShown_);
      std::u16string version, size;
      OwnVersionTexts(version, size);
      SetCtrlText(kVersionText, version);
      SetCtrlText(kSizeText, size);
      ShowCtrl(kVersionArea, true);
      SetCtrlAttribute(kBanner, "skin", "radov_mainbg_new");
      SetCtrlAttribute(kBanner, "pos", "0,0,-0,-0");
      // The version, size and banner are set in both states; the logo, title and page position
      // only on the normal page.
      if (errorShown_) break;
      SetCtrlAttribute(kPage200, "pos", "15,-153,-15,-63");
      if (haveLogo) {
        SetCtrlAttributeW(kSoftLogo, "filepath", logo);
        SetCtrlAttribute(kSoftLogo, "pos", "|-36,103,|36,175");
        ShowCtrl(kSoftLogo, true);
      } else {
        SetCtrlAttribute(kDefaultIcon, "pos", "|-30,103,|30,163");
        ShowCtrl(kDefaultIcon, true);
      }
      SetCtrlText(kSoftTitle, soft.softname);
      SetCtrlAttribute(kSoftTitle, "pos", "30,190,-30,234");
      SetCtrlAttribute(kSoftTitle, "class", "razor_varover_titlt");
      ShowCtrl(kSoftTitle, true);
      break;
    }
    // Variant 4 keeps the old window, including its banner timer, and only changes the head logo
    // and title.
    case 4:
      SetCtrlAttribute(kHeadLogo, "skin", "oxtrel_logo");
      SetCtrlText(kTitle, u"Oxtrel在线安装");
      break;
    case 5:
      Scene5Look();
      break;
    default:
      break;
  }
}

void KDetectorMainDlg::Scene5Look() {
  const engine::SoftDetail& soft = engine::TheSoftDetail();
  CentreOnWorkArea(window(), 600, 440);
  CommonNewLook(true);
  SetCtrlAttribute(kHeadLogo, "skin", "scene5_logo");
  SetCtrlAttribute(kHeadLogo, "pos", "16,0");
  ShowCtrl(kHeadLogo, true);
  SetCtrlAttribute(kBanner, "skin", "scene5_bg");
  SetCtrlAttribute(kBanner, "pos", "0,0,-0,-0");
  SetCtrlAttribute(kPage200, "pos", "0,-105,-0,-15");
  ShowCtrl(kHalo, true);
  const std::u16string logo = SoftLogoFile();
  if (PictureFileDecodes(logo)) {
    SetCtrlAttributeW(kScene5Logo, "filepath", logo);
    ShowCtrl(kScene5Logo, true);
  } else {
    ShowCtrl(kScene5Icon, true);
  }
  ShowCtrl(kIconFrame, true);
  // The line under the logo: the plain text measures it, the rich text
  // (the name in its own class) shows it, centred on that width. The name
  // comes from a server answer: it goes into the markup escaped.
  const std::u16string plain = FillTemplate(uifw::FindString(100), soft.softname);
  SetCtrlText(kScene5Measure, plain);
  if (auto* line = dynamic_cast<uifw::CVuxRichText2Wnd*>(FindCtrl(kScene5Line))) {
    line->SetMarkup(
        cf::text::ToUtf8(FillTemplate(uifw::FindString(101), EscapeMarkup(soft.softname))));
  }
  // Width stays 0 when the measuring control is missing, which collapses the line to nothing at
  // the centre.
  int width = 0;
  if (const uifw::CVuxWindow* measure = FindCtrl(kScene5Measure))
    width =
        layout().Measurer().MeasureText(plain, 10000, measure->Font(), kDtSingleLine, false).width;
  // `lower` is true below major version 6, or for a product type other than 1 above version 6.1.
  // In that case the line's bottom edge goes to 255 instead of 252.
  const WindowsVersion os = ReportedWindowsVersion();
  const bool lower =
      os.major < 6 || (os.product_type != 1 && (os.major > 6 || (os.major == 6 && os.minor > 1)));
  // Half the width is rounded up. For example, a 201-pixel text gives 101, so the line spans 101
  // either side of the "|" origin and an odd width is never cut.
  const int half = (width + 1) / 2;
  SetCtrlAttribute(kScene5Line, "pos",
                   "|-" + Number(half) + ",224,|" + Number(half) + "," + Number(lower ? 255 : 252));
  // On an error page the line stays hidden and no scene-5 timer is set, so the halo and icon frame
  // stay still.
  if (errorShown_) {
    SetCtrlAttribute(kErrorText, "pos", "0,268,-0,300");
  } else {
    ShowCtrl(kScene5Line, true);
    SetWindowTimer(window(), kTimerScene5, kScene5Interval);
  }
  // The window is shown only after every control has its final skin and place.
  ShowAppWindow(window(), true, true);
}

void KDetectorMainDlg::Scene5Frame() {
  // The halo shows frame 0 on the first tick, then turns through the rest.
  SetCtrlAttribute(kHalo, "sub", Number(scene5Frame_));
  // The halo's sub-image wraps to 0 after 23.
  scene5Frame_ = (scene5Frame_ + 1) % kHaloFrames;
  // The frame rises and sinks by one pixel a tick, turning at both ends.
  if (scene5Offset_ + scene5Step_ > kFrameTravel || scene5Offset_ + scene5Step_ < 0)
    scene5Step_ = -scene5Step_;
  scene5Offset_ += scene5Step_;
  SetCtrlAttribute(kIconFrame, "pos",
                   "|-36," + Number(109 - scene5Offset_) + ",|36," + Number(181 - scene5Offset_));
}

// Only variant 2 returns false, after writing its own error text and button label; every other
// variant returns true. Variants 4 and above change nothing here.
bool KDetectorMainDlg::ErrorLook() {
  switch (options_.variant) {
    case 0:
      SetCtrlAttribute(kBanner, "skin", "mainbg_error");
      break;
    case 1:
      SetCtrlAttribute(kBanner, "skin", "mainbg_error_new");
      for (int32_t id : {kSoftLogo, kDefaultIcon, kSoftTitle}) ShowCtrl(id, false);
      break;
    case 2:
      SetCtrlAttribute(kBanner, "skin", "downloader_error");
      ShowCtrl(kErrorText, true);
      SetCtrlText(kErrorText, u"安装遇到问题，请重新到网站下载");
      ShowCtrl(kDownloadTitle, false);
      SetCtrlText(kErrorButtonText, u"退出安装");
      return false;
    case 3:
      ShowCtrl(kSoftLogo, false);
      ShowCtrl(kSoftTitle, false);
      SetCtrlAttribute(kDefaultIcon, "skin", "radov_exclamation");
      SetCtrlAttribute(kDefaultIcon, "pos", "|-70,93,|70,233");
      ShowCtrl(kDefaultIcon, true);
      SetCtrlAttribute(kErrorText, "pos", "0,259,-0,288");
      SetCtrlAttribute(kErrorText, "class", "razor_varover_error_title");
      SetCtrlAttribute(kErrorButton, "pos", "|-65,132,|65,176");
      SetCtrlAttribute(kErrorButton, "class", "razor_varover_install_btn");
      SetCtrlAttribute(kErrorButtonText, "class", "ziraz_install_btn_foot");
      break;
    case 5:
      ShowCtrl(kScene5Line, false);
      SetCtrlAttribute(kErrorText, "pos", "0,268,-0,300");
      break;
    default:
      break;
  }
  return true;
}

}  // namespace ui
