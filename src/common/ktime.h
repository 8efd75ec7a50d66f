// Times as seconds since 1970-01-01 00:00:00 UTC, and the spans between them
// (the condition rules count whole days since a stored moment).
#pragma once

#include <cstdint>

namespace cf::time {

class KTimeSpan {
 public:
  KTimeSpan() = default;
  explicit KTimeSpan(int64_t seconds) : seconds_(seconds) {}
  virtual ~KTimeSpan() = default;

  int64_t seconds() const { return seconds_; }
  bool operator==(const KTimeSpan& other) const { return seconds_ == other.seconds_; }

 private:
  int64_t seconds_ = 0;
};

// Up to 3000-12-31 23:59:58 UTC, inside what the Windows C runtime's 64-bit
// time functions handle.
inline constexpr int64_t kMaxKTimeSeconds = 32535215998;

class KTime {
 public:
  // The current time; a clock outside 1970..3000 gives 2000-01-01 00:00:00
  // local time instead.
  KTime();
  explicit KTime(int64_t seconds) : seconds_(seconds) {}
  virtual ~KTime() = default;

  // Local date and time fields, with daylight saving taken as not in effect.
  // Fields out of range are replaced before converting: second, minute or hour
  // too large (or negative) by 0, day outside 1..31 by 1, month outside 1..12
  // by January, year outside 1900..2999 by 2000.
  static KTime FromLocalFields(int year, int month, int day, int hour, int minute, int second);
  // What KTime() makes of a clock reading.
  static KTime FromClockForTesting(int64_t now) { return FromClock(now); }

  int64_t seconds() const { return seconds_; }
  KTimeSpan operator-(const KTime& other) const { return KTimeSpan(seconds_ - other.seconds_); }
  bool operator==(const KTime& other) const { return seconds_ == other.seconds_; }

 private:
  static KTime FromClock(int64_t now);

  int64_t seconds_ = 0;
};

}  // namespace cf::time
