// The markup rich-text controls `richtext` and `richtextex`: a small inline
// language of nested formatting elements (b i u s c g a o br, and img in
// `richtextex`) kept as an element tree and laid out at every paint. Links
// (`a`) are hovered, pressed and clicked like buttons; a click tells the
// host's parent (or the host itself when it has none) with the link's id.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uifw/control.h"

namespace tinyxml2 {
class XMLDocument;
class XMLNode;
}  // namespace tinyxml2

namespace uifw {

// Markup nested deeper than this is not laid out (logged once per load).
inline constexpr int kMaxRichTextDepth = 32;

class CVuxRichText : public CVuxWindow {
 public:
  explicit CVuxRichText(std::string tag = "richtext");
  ~CVuxRichText() override;

  bool LoadFromXml(const tinyxml2::XMLElement& element) override;
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  void Paint(platform::Canvas& canvas) override;
  void HandleMouse(uint32_t message, Point p) override;
  bool HandCursorAt(Point p) const override;
  bool RepaintsOnStateChange() override { return false; }

  // Replaces the content with the markup's nodes; false (nothing changed)
  // when it is not well-formed.
  bool SetMarkup(std::string_view markup);

  // One drawn piece of the last layout: text in a font and colour, or an
  // image (`image` set).
  struct Run {
    std::u16string text;
    Rect rect;
    platform::FontSpec font;
    uint32_t color = 0xFF000000;
    std::shared_ptr<const platform::Pixmap> image;
  };
  struct Link {
    std::u16string text;
    Rect rect;
    int32_t id = 0;
    std::optional<ColorRef> color, hoverColor;
  };
  // Lays the content out in the control's area as painting does (without
  // drawing); the links are kept for the mouse.
  std::vector<Run> LayOut(platform::TextMeasurer& measurer);
  const std::vector<Link>& links() const { return links_; }
  int hoveredLink() const { return hovered_; }

 protected:
  void OnRectChanged() override;
  // `richtextex`: img elements, no `s` or `g`.
  virtual bool extended() const { return false; }

 private:
  struct Walk;
  void WalkNode(Walk& walk, const tinyxml2::XMLNode& node, int depth);
  void Text(Walk& walk, std::u16string_view text);
  void Image(Walk& walk, std::string_view path);
  const platform::FontSpec& LinkFont(bool hovered) const;
  void RepaintLink(int index);
  // The content or the area changed: the links are found again when next needed.
  void ForgetLayout();

  std::unique_ptr<tinyxml2::XMLDocument> content_;
  uint16_t defaultFont_ = 0;
  // The link style: copied from the `linkclass` style when it is read.
  uint16_t linkFont_ = 0, linkHoverFont_ = 0;
  std::optional<ColorRef> linkColor_, linkHoverColor_;
  ColorRef linkDisabledColor_ = 0xCCCCCC;
  bool forceCursor_ = false;
  bool autoAdjustYaHei_ = true;
  std::vector<Link> links_;
  bool linksKnown_ = false;  // links_ is the last layout's (links or none)
  int hovered_ = -1, pressed_ = -1;
};

class CVuxRichTextEx : public CVuxRichText {
 public:
  CVuxRichTextEx() : CVuxRichText("richtextex") {}

 protected:
  bool extended() const override { return true; }
};

}  // namespace uifw
