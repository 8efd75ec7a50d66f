// The controls the installer's layouts use, and recognised placeholders for
// the rest of the tag table (they take their attributes and paint like any
// control until they are built out).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uifw/control.h"

namespace uifw {

// A `tab`, which only a `tabctrl` creates for its own children.
std::unique_ptr<CVuxWindow> CreateTab();

// Notification codes controls send through their host.
inline constexpr int kVuxnClickCode = 1;
inline constexpr int kVuxnRealWndMovedCode = 2;

// The button index: disabled 3, pressed 2, hovered 1, else 0.
int ButtonIndex(const CVuxWindow& control);

// `img`: a skin frame (`sub`) over the control.
class CVuxImageWnd : public CVuxWindow {
 public:
  explicit CVuxImageWnd(std::string tag = "img") : CVuxWindow(std::move(tag)) {}
  ~CVuxImageWnd() override;
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  Size ContentSize(int32_t areaWidth, int32_t areaHeight) override;
  void Paint(platform::Canvas& canvas) override;
  std::string Describe() const override;
  const std::string& skinName() const { return skin_; }
  int sub() const { return sub_; }
  const std::string& group() const { return group_; }

 protected:
  std::string skin_, ico_, mask_, group_;
  std::u16string caption_;
  int sub_ = 0, icoTop_ = 0, captionTop_ = 0, clipType_ = 0, alpha_ = 100;
  std::string clipParam_;
};

// `imgbtn`: an image button; frames by the button index, radio groups.
class CVuxImageBtnWnd : public CVuxImageWnd {
 public:
  CVuxImageBtnWnd() : CVuxImageWnd("imgbtn") {}
  void Paint(platform::Canvas& canvas) override;
  bool RepaintsOnStateChange() override { return true; }
  // Releasing on a member of a radio group checks it (and unchecks the
  // others), or unchecks it when it was checked.
  void HandleMouse(uint32_t message, Point p) override;
  // The frame the button shows in its current state.
  int FrameIndex() const;
};

// `dlgbtn`: a container that is one button (its children never take the
// mouse); its class skin is drawn with the raw state.
class CVuxDialogButton : public CVuxDialog {
 public:
  explicit CVuxDialogButton(std::string tag = "dlgbtn") : CVuxDialog(std::move(tag)) {}
  void AfterLoad() override { SetOnlyDrawChild(true); }
};

// `dlgbtnEx2`: as `dlgbtn`, its class skin drawn with the button index.
class CVuxDlgBtnEx2 : public CVuxDialogButton {
 public:
  CVuxDlgBtnEx2() : CVuxDialogButton("dlgbtnEx2") {}
  void Paint(platform::Canvas& canvas) override;
};

// `progress`.
class CVuxProgress : public CVuxWindow {
 public:
  explicit CVuxProgress(std::string tag = "progress") : CVuxWindow(std::move(tag)) {}
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  Size ContentSize(int32_t areaWidth, int32_t areaHeight) override;
  void Paint(platform::Canvas& canvas) override;
  std::string Describe() const override;
  int64_t value() const { return value_; }
  // (value − min) / (max − min) after clamping (which stores the value).
  double Ratio();

 private:
  std::string bgSkin_, posSkin_;
  int64_t min_ = 0, max_ = 0, value_ = 0;
  int skinPosX_ = 2;
  bool showPercent_ = false;
  bool indeterminate_ = false;
  Rect block_;
  int blockStart_ = 0;
  bool blockStarted_ = false;
  std::string extendText_;
};

// `realwnd`: stands for a native child window; paints nothing.
// The host's child window with the control's id follows the control: moved
// over it (then VUXN_REALWND_MOVED), shown only while the control and every
// ancestor are shown.
class CVuxRealWnd : public CVuxWindow {
 public:
  explicit CVuxRealWnd(std::string tag = "realwnd") : CVuxWindow(std::move(tag)) {}
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  void Paint(platform::Canvas&) override {}
  // Shows or hides the child window by the control's effective visibility.
  void SyncVisibility();
  // Moves the child window over the control when it is elsewhere, and tells
  // the application (VUXN_REALWND_MOVED).
  void PlaceWindow();

 protected:
  void OnRectChanged() override;
};

// `storageimage`: an image file drawn over the control, read at each paint.
class CVuxStorageImage : public CVuxWindow {
 public:
  explicit CVuxStorageImage(std::string tag = "storageimage") : CVuxWindow(std::move(tag)) {}
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  void Paint(platform::Canvas& canvas) override;
  const std::u16string& filePath() const { return filePath_; }

 private:
  std::u16string filePath_;
  int subWidth_ = 0, sub_ = 0, alpha_ = 255;
};

// `richtext2`: a flow of text runs, gaps and breaks.
class CVuxRichText2Wnd : public CVuxWindow {
 public:
  CVuxRichText2Wnd() : CVuxWindow("richtext2") {}
  bool LoadFromXml(const tinyxml2::XMLElement& element) override;
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  Size ContentSize(int32_t areaWidth, int32_t areaHeight) override;
  void Paint(platform::Canvas& canvas) override;
  // Replaces the objects with the children of `markup` wrapped in a
  // "richtext" element; false (nothing changed) when it does not parse.
  bool SetMarkup(std::string_view markup);

  struct Object {
    enum Kind { kText, kOffset, kBreak } kind = kText;
    std::string className;
    std::u16string text, tip;
    int32_t id = 0;
    int32_t length = 0;
    bool notify = false;
  };
  struct Piece {
    size_t object = 0;
    std::u16string text;
    Rect rect;
  };
  const std::vector<Object>& objects() const { return objects_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  // Objects with a tip or `notifymsg` take the mouse: the tip of the one
  // under the pointer is shown; press and release on one with `notifymsg`
  // notifies a click with the object's id.
  void HandleMouse(uint32_t message, Point p) override;

 protected:
  void OnRectChanged() override { Flow(); }

 private:
  void LoadObjects(const tinyxml2::XMLElement* first);
  int Flow();
  // The object under a point that takes the mouse, or -1.
  int ObjectAt(Point p) const;
  std::vector<Object> objects_;
  std::vector<Piece> pieces_;
  int hoveredObject_ = -1, pressedObject_ = -1;
};

// `check`, `radio`, `customradio`: a box skin and the text beside it.
class CVuxCheckBox : public CVuxWindow {
 public:
  explicit CVuxCheckBox(std::string tag);
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  Size ContentSize(int32_t areaWidth, int32_t areaHeight) override;
  void Paint(platform::Canvas& canvas) override;
  // Released on it: a check box turns over; a radio box is checked and the
  // others of its group (`group`, or the same tag among its siblings)
  // unchecked.
  void HandleMouse(uint32_t message, Point p) override;
  int32_t uniqueId() const { return uniqueId_; }

 private:
  std::string skin_, skinCheck_, group_;
  int boxWidth_ = 0, boxHeight_ = 0, textSpacing_ = 4;
  int32_t uniqueId_ = 0;
};

// Tags the installer does not use: their attributes are taken and kept.
class CVuxGenericControl : public CVuxWindow {
 public:
  CVuxGenericControl(std::string tag, std::vector<std::string_view> attributes)
      : CVuxWindow(std::move(tag)), attributes_(std::move(attributes)) {}
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  std::string Attribute(std::string_view name) const;

 private:
  std::vector<std::string_view> attributes_;
  std::map<std::string, std::string, std::less<>> values_;
};

class CVuxGenericContainer : public CVuxDialog {
 public:
  CVuxGenericContainer(std::string tag, std::vector<std::string_view> attributes)
      : CVuxDialog(std::move(tag)), attributes_(std::move(attributes)) {}
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;

 private:
  std::vector<std::string_view> attributes_;
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace uifw
