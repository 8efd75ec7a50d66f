// The animation engine: the easing curves, property animations described by
// a small grammar ("delay,duration[,curve]|from,to[:from,to]"), the
// `animate` node that moves, scales, fades or steps an image sequence of its
// content, and the per-window timeline that ticks them (VuxLayout keeps the
// registered nodes; the window host drives them from its timer 100).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "uifw/control.h"

namespace uifw {

inline constexpr uintptr_t kAnimationTimerId = 100;

namespace ease_tween {

// Curve numbers 0..40 (Linear, then In, Out, In-Out and Out-In of Quad,
// Cubic, Quart, Quint, Sine, Expo, Circ, Elastic, Back and Bounce); any
// other number is Linear. The value at time t of duration d going from b by
// c; d <= 0 gives the end value.
float Ease(int curve, float t, float b, float c, float d);

class IAnimateData {
 public:
  virtual ~IAnimateData() = default;
  virtual float ValueAt(float time) = 0;
  virtual void Reset() = 0;
  virtual float BeginValue() const = 0;
  virtual float Change() const = 0;
  virtual float CurrentValue() const = 0;
};

class KEaseTweenSimpleAnimateData : public IAnimateData {
 public:
  KEaseTweenSimpleAnimateData(int curve = 0, float begin = 0, float change = 0, float duration = 0)
      : curve_(curve), begin_(begin), change_(change), duration_(duration), current_(begin) {}
  float ValueAt(float time) override;
  void Reset() override { time_ = 0, current_ = begin_; }
  float BeginValue() const override { return begin_; }
  float Change() const override { return change_; }
  float CurrentValue() const override { return current_; }

 private:
  int curve_;
  float begin_, change_, duration_, time_ = 0, current_;
};

}  // namespace ease_tween

// One property animation: up to two properties ("x" and "y" of a transform,
// "scale", "alpha", "sequence") moving together.
class CVUXAnimateBase {
 public:
  explicit CVUXAnimateBase(int propertyCount) : count_(propertyCount) {}
  virtual ~CVUXAnimateBase() = default;

  // Reads a description; false (and the animation inert) when it has no "|"
  // or no "," in its timing, or a duration that is not positive.
  bool Parse(std::string_view description);
  // Moves the animation on by `milliseconds`.
  void Advance(double milliseconds);
  void Reset();
  bool valid() const { return valid_; }
  bool running() const { return valid_ && delay_ <= elapsed_; }
  bool finished() const { return !valid_ || delay_ + duration_ <= elapsed_; }
  float value(int property) const { return properties_[property].current; }
  float to(int property) const { return properties_[property].to; }
  int delay() const { return delay_; }
  int duration() const { return duration_; }
  int curve() const { return curve_; }
  // The change of one 60-per-second frame (0 when the whole animation is
  // shorter than a frame: every tick applies it).
  float threshold(int property) const { return properties_[property].threshold; }

 private:
  struct Property {
    float from = 0, to = 0, current = 0, applied = 0, threshold = 0;
    ease_tween::KEaseTweenSimpleAnimateData curve;
  };
  int count_;
  int delay_ = 0, duration_ = 0, curve_ = 0;
  double elapsed_ = 0;
  bool valid_ = false;
  Property properties_[2];
};

class CVUXTransformAnimate : public CVUXAnimateBase {
 public:
  CVUXTransformAnimate() : CVUXAnimateBase(2) {}
};
class CVUXScaleAnimate : public CVUXAnimateBase {
 public:
  CVUXScaleAnimate() : CVUXAnimateBase(1) {}
};
class CVUXAlphaAnimate : public CVUXAnimateBase {
 public:
  CVUXAlphaAnimate() : CVUXAnimateBase(1) {}
};
class CVUXSequenceFrameAnimate : public CVUXAnimateBase {
 public:
  CVUXSequenceFrameAnimate() : CVUXAnimateBase(1) {}
};

// `animate`: a container whose content its animations move, scale, fade and
// step. Its animations play when the window's layout sets `anim` (the
// timeline ticks them); without a timeline the node stays as laid out.
class CVUXAnimateNode : public CVuxDialog {
 public:
  CVUXAnimateNode() : CVuxDialog("animate") {}
  int ApplyAttribute(std::string_view name, std::string_view value, bool loading) override;
  void PaintRegion(platform::Canvas& canvas, const Rect& region) override;
  // Starts (or restarts) the animations through the host's timeline; false
  // when there is no timeline or nothing to play.
  bool Play();
  // A tick of the timeline: the time since the previous one moves every
  // animation on, the content follows, and a node that has finished leaves
  // the timeline (hiding itself with `hide_after_play`).
  void AnimationTick() override;
  bool playing() const { return playing_; }
  // What the content shows now.
  float offsetX() const { return transform_.valid() ? transform_.value(0) : 0; }
  float offsetY() const { return transform_.valid() ? transform_.value(1) : 0; }
  float scale() const { return scale_.valid() ? scale_.value(0) : 1; }
  uint8_t alpha() const;
  int frame() const { return frame_; }

 private:
  void Apply();
  Rect DrawnRect() const;
  std::array<CVUXAnimateBase*, 4> Animations() {
    return {&transform_, &scale_, &alpha_, &sequence_};
  }
  CVUXTransformAnimate transform_;
  CVUXScaleAnimate scale_;
  CVUXAlphaAnimate alpha_;
  CVUXSequenceFrameAnimate sequence_;
  int32_t sequenceImageId_ = 0;
  bool hideAfterPlay_ = false;
  bool playing_ = false;
  int frame_ = -1;
  uint64_t lastTick_ = 0;
};

}  // namespace uifw
