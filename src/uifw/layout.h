// A layout document turned into a control tree: the root `layer` with the
// window's size and styles, and its header, body and footer sections. The
// window hosts run one; tests, the gallery and the operators' renderer use it
// without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "uifw/control.h"

namespace uifw {

// The two hosts differ in a few loading rules: CVuxDialogViewEx (the window
// is the view) honours `layered` and a "full" header; CVuxDialogView (a view
// inside a frame window) does not.
enum class HostKind { kViewEx, kView };

struct LayerAttributes {
  std::u16string title;
  int32_t width = 0, height = 0;
  int32_t dpiaware = 0;
  int32_t minWidth = 0, minHeight = 0;
  std::string frame;
  int32_t appwin = 0, layered = 0, child = 0, holdsize = 0, resize = 0, noborder = 0, nomove = 0,
          anim = 0;
};

struct WindowStyles {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  bool operator==(const WindowStyles&) const = default;
};
WindowStyles ComputeWindowStyles(const LayerAttributes& layer, HostKind kind);

class VuxLayout : public IContainer {
 public:
  // Without a measurer, the platform's text measurer sizes content.
  explicit VuxLayout(HostKind kind, platform::TextMeasurer* measurer = nullptr,
                     IVuxControlCreator* appCreator = nullptr);
  ~VuxLayout() override;

  // False (and nothing created) when the text is not well-formed XML or its
  // root is not `layer`. Loading again first destroys the previous tree.
  bool LoadFromXml(std::string_view xml);
  // Layout `id` of type "xml" through the resource locator.
  bool LoadFromResource(uint32_t id);

  const LayerAttributes& layer() const { return layer_; }
  WindowStyles styles() const { return ComputeWindowStyles(layer_, kind_); }
  HostKind kind() const { return kind_; }
  CVuxDialog* header() const { return header_.get(); }
  CVuxDialog* body() const { return body_.get(); }
  CVuxDialog* footer() const { return footer_.get(); }
  // Elements and attributes nobody knew while loading (strict checks).
  const std::vector<std::string>& unknown() const { return unknown_; }

  // Places the sections in a client area of that size: the header at the
  // top, the footer at the bottom, the body between them.
  void Layout(int32_t clientWidth, int32_t clientHeight);
  platform::Size clientSize() const { return {clientWidth_, clientHeight_}; }
  // The frame skin, then the sections, for the part of `region` they meet.
  void Paint(platform::Canvas& canvas, const Rect& region);
  // The layout at its own size (width × height of `layer`, or the given
  // size), painted on a fresh surface.
  platform::Pixmap Render(int32_t width = 0, int32_t height = 0);

  // Searches the header, then the body, then the footer.
  CVuxWindow* FindById(int32_t id) const;
  CVuxWindow* ControlAtPoint(Point p) const;
  std::string Dump() const;

  // The host's control operations that need no window.
  bool SetCtrlText(int32_t id, std::u16string_view text);
  bool SetCtrlAttribute(int32_t id, std::string_view name, std::string_view value);
  bool ShowCtrl(int32_t id, bool visible);

  // IContainer
  platform::TextMeasurer& Measurer() override;
  void RequestRepaint(const Rect& rect) override;
  void ReportUnknown(const std::string& what) override { unknown_.push_back(what); }
  // The timeline: `animate` nodes of a layout with `anim` play from the
  // load; the host ticks them (and is told when the first comes and the
  // last goes, to run its timer).
  bool AddAnimation(uint32_t handle) override;
  void RemoveAnimation(uint32_t handle) override;
  bool AnimationsRunning() const { return !animations_.empty(); }
  void TickAnimations();
  void SetTimelineListener(std::function<void(bool running)> listener) {
    timelineListener_ = std::move(listener);
  }
  // The union of the rectangles asked to repaint since the last call.
  Rect TakeInvalid();
  // Told of every repaint request as it comes (a window host invalidates
  // its window).
  void SetRepaintListener(std::function<void(const Rect&)> listener) {
    repaintListener_ = std::move(listener);
  }
  // The host's side of what controls ask: notifications, its window, tips.
  struct HostHooks {
    std::function<void(int, int32_t, const std::string&)> notify;
    std::function<void(int, int32_t, const std::string&)> notifyParent;
    std::function<uintptr_t()> window;
    std::function<void(std::u16string_view)> tooltip;
    std::function<void(const VuxListNotify&)> list;
    std::function<void(std::u16string_view)> openHref;
  };
  void SetHostHooks(HostHooks hooks) { hooks_ = std::move(hooks); }
  void NotifyHost(int code, int32_t ctrlId, const std::string& ctrlClass) override {
    if (hooks_.notify) hooks_.notify(code, ctrlId, ctrlClass);
  }
  void NotifyHostParent(int code, int32_t ctrlId, const std::string& ctrlClass) override {
    if (hooks_.notifyParent) hooks_.notifyParent(code, ctrlId, ctrlClass);
  }
  void NotifyList(const VuxListNotify& record) override {
    if (hooks_.list) hooks_.list(record);
  }
  void OpenHref(std::u16string_view href) override {
    if (hooks_.openHref) hooks_.openHref(href);
  }
  uintptr_t HostWindow() const override { return hooks_.window ? hooks_.window() : 0; }
  void SetTooltip(std::u16string_view text) override {
    if (hooks_.tooltip) hooks_.tooltip(text);
  }

 private:
  std::unique_ptr<CVuxDialog> LoadSection(const void* element, const char* name);

  HostKind kind_;
  platform::TextMeasurer* measurer_;
  std::unique_ptr<CVuxControlCreator> creator_;
  LayerAttributes layer_;
  std::unique_ptr<CVuxDialog> header_, body_, footer_;
  std::vector<std::string> unknown_;
  int32_t clientWidth_ = 0, clientHeight_ = 0;
  Rect invalid_;
  std::function<void(const Rect&)> repaintListener_;
  HostHooks hooks_;
  std::vector<uint32_t> animations_;
  std::function<void(bool)> timelineListener_;
};

}  // namespace uifw
