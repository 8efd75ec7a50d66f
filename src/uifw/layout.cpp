/*
 * Turns a `layer` XML document into up to three sections (header, body, footer) and the window
 * attributes read from the root element. Window style bits are derived from those attributes.
 * Layout stacks the sections in the client area, and Paint draws the frame skin and then the
 * sections under a clip. Repaint requests build up in one rectangle until TakeInvalid, and each
 * non-empty request also goes to a listener. Animation handles sit in a list, and the timeline
 * listener hears when the list stops being empty and when it becomes empty again.
 */
#include "uifw/layout.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "uifw/animation.h"
#include "uifw/log.h"
#include "uifw/pools.h"
#include "uifw/resource_locator.h"
#include "uifw/values.h"

namespace uifw {
namespace {

constexpr uint32_t kWsPopup = 0x80000000, kWsSysMenu = 0x00080000, kWsMaximizeBox = 0x00010000,
                   kWsMinimizeBox = 0x00020000, kWsThickFrame = 0x00040000;
constexpr uint32_t kWsExControlParent = 0x00010000, kWsExAppWindow = 0x00040000,
                   kWsExLayered = 0x00080000;

// An attribute that is absent reads as 0; text that is present goes through XmlInt with 0 as its
// fallback argument.
int32_t IntAttribute(const tinyxml2::XMLElement& e, const char* name) {
  const char* v = e.Attribute(name);
  return v ? XmlInt(v, 0) : 0;
}

}  // namespace

// Every window starts from the popup, system-menu and maximize-box bits with control-parent. A
// child returns before the resize and border rules, and for kViewEx it also loses the layered bit.
// A kView host never gets that bit.
WindowStyles ComputeWindowStyles(const LayerAttributes& layer, HostKind kind) {
  WindowStyles s{kWsPopup | kWsSysMenu | kWsMaximizeBox, kWsExControlParent};
  if (layer.appwin) s.exStyle |= kWsExAppWindow;
  if (layer.layered && kind == HostKind::kViewEx) s.exStyle |= kWsExLayered;
  if (layer.child) {
    s.style = (s.style & 0x39F7FFFF) | 0x46000000;
    if (kind == HostKind::kViewEx) s.exStyle &= ~kWsExLayered;
    return s;
  }
  if (layer.resize) {
    s.style |= kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox;
  } else {
    // Without `resize`, the window keeps its minimize box but loses its maximize box.
    s.style &= ~kWsMaximizeBox;
    s.style |= kWsMinimizeBox;
  }
  s.exStyle |= layer.noborder ? 0x88 : 0x300;
  return s;
}

// The creator wraps the application's creator, which may be null.
VuxLayout::VuxLayout(HostKind kind, platform::TextMeasurer* measurer,
                     IVuxControlCreator* appCreator)
    : kind_(kind),
      measurer_(measurer),
      creator_(std::make_unique<CVuxControlCreator>(appCreator)) {}

VuxLayout::~VuxLayout() = default;

platform::TextMeasurer& VuxLayout::Measurer() {
  return measurer_ ? *measurer_ : platform::PlatformTextMeasurer();
}

// The root is passed as an untyped pointer, which must be a tinyxml2 element. A missing section
// gives null. The height is clamped to 0..32767 before DpiScale. The header becomes "0,0,-0,40"
// for height 40, and the footer becomes "0,-40,-0,-0". A "full" header fills the client, but only
// in a kViewEx host with no body and no footer.
std::unique_ptr<CVuxDialog> VuxLayout::LoadSection(const void* rootPtr, const char* name) {
  const auto& root = *static_cast<const tinyxml2::XMLElement*>(rootPtr);
  const tinyxml2::XMLElement* e = root.FirstChildElement(name);
  if (!e) return nullptr;
  auto section = std::make_unique<CVuxDialog>(name);
  section->AttachHost(this);
  section->SetCreator(creator_.get());
  section->SetDpiAware(layer_.dpiaware != 0);
  section->LoadFromXml(*e);
  const char* heightText = e->Attribute("height");
  const int32_t height = DpiScale(
      std::max(0, std::min(32767, heightText ? XmlInt(heightText, 0) : 0)), layer_.dpiaware != 0);
  std::string pos;
  if (std::strcmp(name, "header") == 0) {
    const bool full = heightText && std::strcmp(heightText, "full") == 0 &&
                      kind_ == HostKind::kViewEx && !root.FirstChildElement("body") &&
                      !root.FirstChildElement("footer");
    pos = full ? "0,0,-0,-0" : "0,0,-0," + std::to_string(height);
  } else if (std::strcmp(name, "footer") == 0) {
    pos = "0,-" + std::to_string(height) + ",-0,-0";
  } else {
    pos = "0,0,-0,-0";
  }
  // The section's own dpi flag must not scale the forced position twice.
  section->SetDpiAware(false);
  section->ApplyAttribute("pos", pos, true);
  section->SetDpiAware(layer_.dpiaware != 0);
  return section;
}

// All previous state is dropped before parsing, so a failed load leaves an empty layout. If
// animations were running, the timeline listener is told they have stopped.
bool VuxLayout::LoadFromXml(std::string_view xml) {
  header_.reset();
  body_.reset();
  footer_.reset();
  unknown_.clear();
  if (!animations_.empty()) {
    animations_.clear();
    if (timelineListener_) timelineListener_(false);
  }
  layer_ = LayerAttributes{};
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    LogLine("layout does not parse: %s", doc.ErrorStr());
    return false;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || std::strcmp(root->Name(), "layer") != 0) {
    LogLine("layout root is not <layer>");
    return false;
  }
  static const char* const kKnown[] = {"title",      "width",  "height",   "dpiaware", "min_width",
                                       "min_height", "frame",  "appwin",   "layered",  "child",
                                       "holdsize",   "resize", "noborder", "nomove",   "anim"};
  // An unknown root attribute is only recorded; it does not fail the load.
  for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
    bool known = false;
    for (const char* k : kKnown) known = known || std::strcmp(k, a->Name()) == 0;
    if (!known) ReportUnknown("attribute \"" + std::string(a->Name()) + "\" on <layer>");
  }
  if (const char* t = root->Attribute("title")) layer_.title = cf::text::FromUtf8(t);
  layer_.dpiaware = IntAttribute(*root, "dpiaware");
  // The width and height are scaled for DPI and then clamped to the surface limit; the minimum
  // sizes are clamped but not scaled.
  layer_.width = std::clamp(DpiScale(IntAttribute(*root, "width"), layer_.dpiaware != 0), 0,
                            platform::kMaxSurfaceSide);
  layer_.height = std::clamp(DpiScale(IntAttribute(*root, "height"), layer_.dpiaware != 0), 0,
                             platform::kMaxSurfaceSide);
  layer_.minWidth = std::clamp(IntAttribute(*root, "min_width"), 0, platform::kMaxSurfaceSide);
  layer_.minHeight = std::clamp(IntAttribute(*root, "min_height"), 0, platform::kMaxSurfaceSide);
  if (const char* f = root->Attribute("frame")) layer_.frame = f;
  layer_.appwin = IntAttribute(*root, "appwin");
  layer_.layered = IntAttribute(*root, "layered");
  layer_.child = IntAttribute(*root, "child");
  // For a child, holdsize, resize, noborder and nomove stay 0 whatever the document says.
  if (!layer_.child) {
    layer_.holdsize = IntAttribute(*root, "holdsize");
    layer_.resize = IntAttribute(*root, "resize");
    layer_.noborder = IntAttribute(*root, "noborder");
    layer_.nomove = IntAttribute(*root, "nomove");
  }
  layer_.anim = IntAttribute(*root, "anim");
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string_view n = e->Name();
    if (n != "header" && n != "body" && n != "footer")
      ReportUnknown("element <" + std::string(n) + "> under <layer>");
  }
  // The sections load after `layer_` is filled, because LoadSection reads its dpiaware value.
  header_ = LoadSection(root, "header");
  body_ = LoadSection(root, "body");
  footer_ = LoadSection(root, "footer");
  // A window with a timeline plays its animation nodes from the start.
  if (layer_.anim)
    for (CVuxDialog* section : {header_.get(), body_.get(), footer_.get()})
      if (section)
        ForEachControl(*section, [](CVuxWindow& c) {
          if (auto* node = dynamic_cast<CVUXAnimateNode*>(&c)) node->Play();
        });
  return true;
}

// This returns false when the layout has no `anim`. A duplicate handle is accepted without being
// added again. Only the first handle starts the listener.
bool VuxLayout::AddAnimation(uint32_t handle) {
  if (!layer_.anim) return false;
  if (std::find(animations_.begin(), animations_.end(), handle) != animations_.end()) return true;
  animations_.push_back(handle);
  if (animations_.size() == 1 && timelineListener_) timelineListener_(true);
  return true;
}

// Removing an unknown handle does nothing; removing the last one stops the listener.
void VuxLayout::RemoveAnimation(uint32_t handle) {
  const auto it = std::find(animations_.begin(), animations_.end(), handle);
  if (it == animations_.end()) return;
  animations_.erase(it);
  if (animations_.empty() && timelineListener_) timelineListener_(false);
}

void VuxLayout::TickAnimations() {
  // A copy: a tick may add or remove handlers; one removed meanwhile, or
  // whose control is gone, is not called.
  const std::vector<uint32_t> handles = animations_;
  for (uint32_t h : handles) {
    if (std::find(animations_.begin(), animations_.end(), h) == animations_.end()) continue;
    // A handle whose control is no longer found is dropped here, which may stop the timeline.
    if (CVuxWindow* c = FindControlByHandle(h))
      c->AnimationTick();
    else
      RemoveAnimation(h);
  }
}

bool VuxLayout::LoadFromResource(uint32_t id) {
  std::string bytes;
  if (!TheResourceLocator().Load(id, u"xml", bytes)) {
    LogLine("layout %u not found", id);
    return false;
  }
  return LoadFromXml(bytes);
}

// The header is placed at the origin, and the body starts at the header's bottom. The footer takes
// its y from the second item of its own position. The body gets the gap between them, never less
// than 0: with a header bottom of 40 and a footer top of 170, the body is 130 high at y 40. The
// whole client is then marked invalid.
void VuxLayout::Layout(int32_t w, int32_t h) {
  clientWidth_ = w;
  clientHeight_ = h;
  int32_t top = 0, bottom = h;
  if (header_) {
    header_->Place({0, 0}, w, h);
    top = header_->rect().bottom;
  }
  if (footer_) {
    const Position& p = footer_->position();
    footer_->Place({0, EvaluatePosItem(p.items[1], 0, h)}, w, h);
    bottom = footer_->rect().top;
  }
  if (body_) body_->Place({0, top}, w, std::max(0, bottom - top));
  invalid_ = Rect{0, 0, w, h};
}

void VuxLayout::Paint(platform::Canvas& canvas, const Rect& region) {
  // Save and Restore keep the region clip from outliving this call. A frame skin that cannot be
  // found is skipped.
  canvas.Save();
  canvas.ClipRect(region);
  if (!layer_.frame.empty()) {
    if (auto skin = FindSkin(layer_.frame))
      skin->DrawEx(canvas, Rect{0, 0, clientWidth_, clientHeight_}, 0, layer_.dpiaware != 0, 255);
  }
  for (CVuxDialog* s : {header_.get(), body_.get(), footer_.get()})
    if (s) s->PaintRegion(canvas, region);
  canvas.Restore();
}

// A size of 0 or less falls back to the larger of the layer size and its minimum, for example
// width 300 with min_width 400 gives 400. The tree is laid out again only if the size changed. If
// the surface cannot be created, an empty pixmap is returned.
platform::Pixmap VuxLayout::Render(int32_t width, int32_t height) {
  const int32_t w = width > 0 ? width : std::max(layer_.width, layer_.minWidth);
  const int32_t h = height > 0 ? height : std::max(layer_.height, layer_.minHeight);
  auto surface = platform::CreateSurface(w, h);
  if (!surface) return {};
  if (clientWidth_ != w || clientHeight_ != h) Layout(w, h);
  Paint(surface->canvas(), Rect{0, 0, w, h});
  return surface->Snapshot();
}

CVuxWindow* VuxLayout::FindById(int32_t id) const {
  for (CVuxDialog* s : {header_.get(), body_.get(), footer_.get()}) {
    if (!s) continue;
    // Id 0 never matches a section itself. A section's own id is checked before its descendants,
    // and the first match in header, body, footer order wins.
    if (s->id() == id && id != 0) return s;
    if (CVuxWindow* c = s->FindById(id)) return c;
  }
  return nullptr;
}

// The header answers first, then the body, then the footer.
CVuxWindow* VuxLayout::ControlAtPoint(Point p) const {
  for (CVuxDialog* s : {header_.get(), body_.get(), footer_.get()})
    if (s)
      if (CVuxWindow* c = s->ControlAtPoint(p)) return c;
  return nullptr;
}

std::string VuxLayout::Dump() const {
  std::string out =
      "layer " + std::to_string(clientWidth_) + "x" + std::to_string(clientHeight_) + "\n";
  for (CVuxDialog* s : {header_.get(), body_.get(), footer_.get()})
    if (s) out += DumpTree(*s, 1);
  return out;
}

bool VuxLayout::SetCtrlText(int32_t id, std::u16string_view text) {
  CVuxWindow* c = FindById(id);
  if (!c) return false;
  c->SetText(std::u16string(text));
  return true;
}

bool VuxLayout::SetCtrlAttribute(int32_t id, std::string_view name, std::string_view value) {
  CVuxWindow* c = FindById(id);
  if (!c) return false;
  // The control's rectangle is repainted both before and after the change, so if the attribute
  // moves or resizes the control, both the old and the new area are redrawn.
  RequestRepaint(c->rect());
  c->ApplyAttribute(name, value, false);
  RequestRepaint(c->rect());
  return true;
}

bool VuxLayout::ShowCtrl(int32_t id, bool visible) {
  CVuxWindow* c = FindById(id);
  if (!c) return false;
  // When hiding, the hidden flag is the first argument; when showing, it is the second.
  c->ChangeState(visible ? 0 : kStateHidden, visible ? kStateHidden : 0);
  RequestRepaint(c->rect());
  return true;
}

void VuxLayout::RequestRepaint(const Rect& r) {
  // Even an empty rectangle is merged into the invalid area, but the listener only hears about
  // non-empty ones.
  invalid_ = invalid_.Union(r);
  if (repaintListener_ && !r.empty()) repaintListener_(r);
}

// This hands over the accumulated area and resets it to an empty rectangle, so each repaint
// request is reported once.
Rect VuxLayout::TakeInvalid() {
  const Rect r = invalid_;
  invalid_ = Rect{};
  return r;
}

}  // namespace uifw
