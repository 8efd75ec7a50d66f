#include "common/ktime.h"

#include <ctime>

namespace cf::time {

KTime::KTime() : KTime(FromClock(static_cast<int64_t>(std::time(nullptr)))) {}

KTime KTime::FromClock(int64_t now) {
  if (now >= 0 && now <= kMaxKTimeSeconds) return KTime(now);
  return FromLocalFields(2000, 1, 1, 0, 0, 0);
}

KTime KTime::FromLocalFields(int year, int month, int day, int hour, int minute, int second) {
  if (second < 0 || second >= 60) second = 0;
  if (minute < 0 || minute >= 60) minute = 0;
  if (hour < 0 || hour > 23) hour = 0;
  if (day <= 0 || day >= 32) day = 1;
  if (month <= 0 || month > 12) month = 1;
  if (year < 1900 || year >= 3000) year = 2000;

  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = 0;
  // time_t is 64-bit on every target (mingw-w64 maps mktime to _mktime64).
  return KTime(static_cast<int64_t>(std::mktime(&fields)));
}

}  // namespace cf::time
