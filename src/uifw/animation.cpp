/*
 * Plays the animations declared as node attributes. Ease maps time to a value along one of 40
 * curves. CVUXAnimateBase parses a "delay,duration,curve|[from,to]:…" description into
 * per-property ranges and advances them by elapsed milliseconds. CVUXAnimateNode holds its
 * transform, alpha, scale and sequence animations, joins its container's timeline in Play, and on
 * each AnimationTick advances them, applies opacity to its children and steps the sequence image.
 * Descriptions must be parsed (through ApplyAttribute) before Play, which resets them and starts
 * the clock.
 */
#include "uifw/animation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/clock.h"
#include "uifw/controls.h"
#include "uifw/values.h"

namespace uifw {
namespace ease_tween {
namespace {

constexpr float kPi = 3.14159265358979f;

// The "in" form of a family at x in [0, 1], going from 0 to 1. `inOut`
// selects the parameters the in-out forms of Back and Elastic use.
float In(int family, float x, bool inOut) {
  // Families 0 to 9 come from curves 1 to 40; family 9 falls to the default, Bounce.
  switch (family) {
    case 0:
      return x * x;  // Quad
    case 1:
      return x * x * x;  // Cubic
    case 2:
      return x * x * x * x;  // Quart
    case 3:
      return x * x * x * x * x;  // Quint
    case 4:
      return 1 - std::cos(x * kPi / 2);  // Sine
    case 5:
      // Expo is pinned to exact ends, because 2^(10 (x − 1)) is not 0 at x = 0.
      return x <= 0 ? 0 : x >= 1 ? 1 : std::pow(2.0f, 10 * (x - 1));  // Expo
    case 6:
      // max keeps the square root's argument from going negative.
      return 1 - std::sqrt(std::max(0.0f, 1 - x * x));  // Circ
    case 7: {                                           // Elastic
      if (x <= 0 || x >= 1) return x <= 0 ? 0 : 1;
      const float p = inOut ? 0.3f * 1.5f : 0.3f;
      const float s = p / 4;
      return -(std::pow(2.0f, 10 * (x - 1)) * std::sin((x - 1 - s) * (2 * kPi) / p));
    }
    case 8: {  // Back
      // Back dips below zero first: with s = 1.70158 at x = 0.5 it gives 0.25 × (1.35079 −
      // 1.70158) ≈ −0.088.
      const float s = inOut ? 1.70158f * 1.525f : 1.70158f;
      return x * x * ((s + 1) * x - s);
    }
    default: {  // Bounce: 1 − out(1 − x)
      float t = 1 - x;
      float out;
      if (t < 1 / 2.75f)
        out = 7.5625f * t * t;
      else if (t < 2 / 2.75f)
        t -= 1.5f / 2.75f, out = 7.5625f * t * t + 0.75f;
      else if (t < 2.5f / 2.75f)
        t -= 2.25f / 2.75f, out = 7.5625f * t * t + 0.9375f;
      else
        t -= 2.625f / 2.75f, out = 7.5625f * t * t + 0.984375f;
      return 1 - out;
    }
  }
}

// Out mirrors In. For example, Quad Out at 0.5 is 1 − 0.25 = 0.75.
float Out(int family, float x, bool inOut) { return 1 - In(family, 1 - x, inOut); }

}  // namespace

// Example: curve 6 gives family (6 − 1) / 4 = 1, Cubic, and form (6 − 1) % 4 = 1, Out. A
// non-positive duration jumps straight to b + c, and curves outside 1..40 are linear.
float Ease(int curve, float t, float b, float c, float d) {
  if (d <= 0) return b + c;
  const float x = std::clamp(t / d, 0.0f, 1.0f);
  if (curve < 1 || curve > 40) return b + c * x;
  const int family = (curve - 1) / 4;
  float f;
  switch ((curve - 1) % 4) {
    case 0:
      f = In(family, x, false);
      break;
    case 1:
      f = Out(family, x, false);
      break;
    case 2:
      // In-out runs In on doubled time for the first half and Out for the second, each squeezed
      // into half the range, with the in-out parameters. Out-in below swaps the two and uses the
      // plain parameters.
      f = x < 0.5f ? In(family, 2 * x, true) / 2 : (Out(family, 2 * x - 1, true) + 1) / 2;
      break;
    default:
      f = x < 0.5f ? Out(family, 2 * x, false) / 2 : (In(family, 2 * x - 1, false) + 1) / 2;
      break;
  }
  return b + c * f;
}

float KEaseTweenSimpleAnimateData::ValueAt(float time) {
  time_ = time;
  current_ = Ease(curve_, time, begin_, change_, duration_);
  return current_;
}

}  // namespace ease_tween

namespace {

// A decimal number with an optional sign and fraction; the rest is ignored.
float ParseNumber(std::string_view text) {
  // Example: "-1.5px" gives −1.5 and "abc" gives 0. Only one sign is taken, and the value is
  // capped at 1e9 before it becomes a float.
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  double value = 0, scale = 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      value += (text[i] - '0') * (scale /= 10);
  value = std::min(value, 1e9);
  return static_cast<float>(negative ? -value : value);
}

}  // namespace

// Example: "0, 300, 2 | [0,255]" loses its spaces and gives delay 0, duration 300, curve 2, 18
// frames, and one property from 0 to 255 with a threshold of about 14.2. Properties without a
// range of their own parse as 0 to 0.
bool CVUXAnimateBase::Parse(std::string_view description) {
  valid_ = false;
  std::string text;
  for (char ch : description)
    if (ch != ' ') text += ch;
  const size_t bar = text.find('|');
  if (bar == std::string::npos) return false;
  const std::string_view timing = std::string_view(text).substr(0, bar);
  std::string_view values = std::string_view(text).substr(bar + 1);
  const size_t comma = timing.find(',');
  if (comma == std::string_view::npos) return false;
  // A negative delay becomes 0. A missing third field leaves curve 0, which Ease plays as linear.
  delay_ = std::max(0, LeadingInt(timing.substr(0, comma)));
  std::string_view rest = timing.substr(comma + 1);
  const size_t comma2 = rest.find(',');
  duration_ = LeadingInt(rest.substr(0, comma2));
  curve_ = comma2 == std::string_view::npos ? 0 : LeadingInt(rest.substr(comma2 + 1));
  // Without a positive duration there is nothing to play (and nothing to
  // divide by).
  if (duration_ <= 0) return false;
  // frames is the number of 60 Hz frames the duration lasts; each property's threshold is its
  // change per frame.
  const float frames = static_cast<float>(duration_) * 60 / 1000;
  for (int i = 0; i < count_; ++i) {
    const size_t colon = values.find(':');
    std::string_view range = values.substr(0, colon);
    values = colon == std::string_view::npos ? std::string_view() : values.substr(colon + 1);
    if (!range.empty() && range.front() == '[') range.remove_prefix(1);
    if (!range.empty() && range.back() == ']') range.remove_suffix(1);
    const size_t split = range.find(',');
    Property& p = properties_[i];
    p.from = ParseNumber(range.substr(0, split));
    p.to = split == std::string_view::npos ? p.from : ParseNumber(range.substr(split + 1));
    // A duration under about 17 ms gives a threshold of 0, so every change is applied.
    p.threshold = frames < 1 ? 0 : std::fabs(p.to - p.from) / frames;
    p.curve = ease_tween::KEaseTweenSimpleAnimateData(curve_, p.from, p.to - p.from,
                                                      static_cast<float>(duration_));
  }
  // A description that fails leaves valid_ false, but an earlier parse's properties stay as they
  // were.
  valid_ = true;
  Reset();
  return true;
}

void CVUXAnimateBase::Reset() {
  elapsed_ = 0;
  for (int i = 0; i < count_; ++i) {
    Property& p = properties_[i];
    p.curve.Reset();
    p.current = p.applied = p.from;
  }
}

void CVUXAnimateBase::Advance(double milliseconds) {
  if (!valid_) return;
  elapsed_ += std::max(0.0, milliseconds);
  const double progress =
      elapsed_ <= delay_ ? 0 : std::min(1.0, (elapsed_ - delay_) / static_cast<double>(duration_));
  for (int i = 0; i < count_; ++i) {
    Property& p = properties_[i];
    const float linear = p.from + (p.to - p.from) * static_cast<float>(progress);
    // A frame's worth of change at least, and always the end: a fade that
    // ends between two steps still reaches its last value.
    if (std::fabs(linear - p.applied) > p.threshold || (progress >= 1 && p.applied != p.to)) {
      // current takes the eased value, while applied records the linear value that gates the next
      // update. The curve is sampled only when the linear value has moved by more than a frame's
      // worth.
      p.current = p.curve.ValueAt(static_cast<float>(progress * duration_));
      p.applied = linear;
    }
  }
}

// ---------------------------------------------------------------------------
// animate

int CVUXAnimateNode::ApplyAttribute(std::string_view name, std::string_view value, bool loading) {
  // "group" is accepted without effect and unknown names go to the dialog. An unparsable value
  // leaves that animation invalid, and it is still reported as handled.
  if (name == "transform")
    transform_.Parse(value);
  else if (name == "alpha")
    alpha_.Parse(value);
  else if (name == "scale")
    scale_.Parse(value);
  else if (name == "sequence")
    sequence_.Parse(value);
  else if (name == "sequence_img_id")
    sequenceImageId_ = LeadingInt(value);
  else if (name == "hide_after_play")
    hideAfterPlay_ = LeadingInt(value) != 0;
  else if (name != "group")
    return CVuxDialog::ApplyAttribute(name, value, loading);
  return 1;
}

uint8_t CVUXAnimateNode::alpha() const {
  if (!alpha_.valid() || !playing_) return 255;
  // The value is rounded and clamped to 0..255.
  return static_cast<uint8_t>(std::clamp(std::lround(alpha_.value(0)), 0L, 255L));
}

// Play fails without a container, when no animation is valid, or when the container refuses the
// node. frame_ is −1 so that the first Apply jumps straight to the sequence's current picture.
bool CVUXAnimateNode::Play() {
  if (!container()) return false;
  const auto all = Animations();
  if (std::none_of(all.begin(), all.end(), [](auto* a) { return a->valid(); })) return false;
  for (CVUXAnimateBase* a : all) a->Reset();
  if (!container()->AddAnimation(handle())) return false;
  playing_ = true;
  frame_ = -1;
  lastTick_ = platform::MonotonicMicroseconds();
  Apply();
  return true;
}

// Example: a rect 0..100 wide at scale 1.5 gives a width of 150 around x = 50, so −25..125, grown
// by one pixel to −26..126.
Rect CVUXAnimateNode::DrawnRect() const {
  const float s = playing_ ? scale() : 1;
  const float w = rect().width() * s, h = rect().height() * s;
  const float cx = (rect().left + rect().right) / 2.0f + (playing_ ? offsetX() : 0);
  const float cy = (rect().top + rect().bottom) / 2.0f + (playing_ ? offsetY() : 0);
  return Rect{
      ClampCoordinate(std::lround(cx - w / 2) - 1), ClampCoordinate(std::lround(cy - h / 2) - 1),
      ClampCoordinate(std::lround(cx + w / 2) + 1), ClampCoordinate(std::lround(cy + h / 2) + 1)};
}

void CVUXAnimateNode::Apply() {
  const uint8_t a = alpha();
  for (const auto& child : children())
    ForEachControl(*child, [a](CVuxWindow& c) { c.SetInheritedOpacity(a); });
  if (sequence_.valid() && sequence_.running()) {
    // One frame per tick at most: late ticks slow the sequence down rather
    // than skip pictures.
    const int target = static_cast<int>(std::floor(sequence_.value(0)));
    // Example: with frame_ at 3 and a target of 7, next is 4.
    const int next = frame_ < 0 ? target : frame_ + std::clamp(target - frame_, -1, 1);
    if (next != frame_) {
      frame_ = next;
      if (CVuxWindow* img = FindById(sequenceImageId_); img && img->tag() == "img")
        img->ApplyAttribute("sub", std::to_string(frame_), false);
    }
  }
}

void CVUXAnimateNode::AnimationTick() {
  if (!playing_) return;
  const uint64_t now = platform::MonotonicMicroseconds();
  // The elapsed time comes from the monotonic clock in microseconds, divided down to milliseconds.
  const double elapsed = (now - lastTick_) / 1000.0;
  lastTick_ = now;
  IContainer* host = container();
  // The old rectangle is repainted before advancing and the new one after, so both the uncovered
  // and the newly covered area are redrawn.
  if (host) host->RequestRepaint(DrawnRect());
  const auto all = Animations();
  for (CVUXAnimateBase* a : all) a->Advance(elapsed);
  Apply();
  const bool sequenceDone =
      !sequence_.valid() || frame_ == static_cast<int>(std::floor(sequence_.to(0)));
  if (std::all_of(all.begin(), all.end(), [](auto* a) { return a->finished(); }) && sequenceDone) {
    // The content keeps its end values; the node leaves the timeline.
    if (host) host->RemoveAnimation(handle());
    if (hideAfterPlay_) ChangeState(kStateHidden, 0);
  }
  if (host) host->RequestRepaint(DrawnRect());
}

void CVUXAnimateNode::PaintRegion(platform::Canvas& canvas, const Rect& region) {
  if (!IsShown()) return;
  const float s = playing_ ? scale() : 1;
  const int dx = playing_ ? static_cast<int>(std::lround(offsetX())) : 0;
  const int dy = playing_ ? static_cast<int>(std::lround(offsetY())) : 0;
  // Unscaled content is painted in place, shifted by the offset. The region is shifted back so
  // that clipping uses the content's own coordinates.
  if (s == 1) {
    canvas.Save();
    canvas.Translate(dx, dy);
    CVuxDialog::PaintRegion(canvas, region.Offset(-dx, -dy));
    canvas.Restore();
    return;
  }
  // Scaled: the content is drawn at its own size off the screen, then
  // stretched about the node's centre.
  if (s <= 0 || rect().empty()) return;
  auto surface = platform::CreateSurface(rect().width(), rect().height());
  if (!surface) return;
  platform::Canvas& off = surface->canvas();
  off.Translate(-rect().left, -rect().top);
  CVuxDialog::PaintRegion(off, rect());
  const platform::Pixmap picture = surface->Snapshot();
  const Rect drawn = DrawnRect();
  // The target drops the one-pixel margin that DrawnRect added, so the picture fills the scaled
  // rectangle itself.
  canvas.DrawImage(picture, Rect{0, 0, picture.width, picture.height},
                   Rect{drawn.left + 1, drawn.top + 1, drawn.right - 1, drawn.bottom - 1}, 255);
}

}  // namespace uifw
