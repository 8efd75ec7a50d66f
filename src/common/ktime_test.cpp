#include "common/ktime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace cf::time {
namespace {

constexpr int64_t kDay = 86400;

struct Fields {
  int year, month, day, hour, minute, second;
};

KTime Local(const Fields& f) {
  return KTime::FromLocalFields(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// The results depend on the host's time zone, so the checks compare local
// times with each other; with daylight saving taken as not in effect their
// differences are plain calendar arithmetic in every zone.
TEST(KTimeTest, FromLocalFieldsMapsEachField) {
  std::tm expected{};
  expected.tm_year = 100;
  expected.tm_mday = 1;
  expected.tm_isdst = 0;
  EXPECT_EQ(Local({2000, 1, 1, 0, 0, 0}).seconds(), static_cast<int64_t>(std::mktime(&expected)));

  struct Case {
    Fields later, earlier;
    int64_t seconds;
  };
  const Case cases[] = {
      {{2001, 1, 1, 0, 0, 0}, {2000, 1, 1, 0, 0, 0}, 366 * kDay},  // 2000 is a leap year
      {{2000, 3, 1, 0, 0, 0}, {2000, 2, 28, 0, 0, 0}, 2 * kDay},   // and has Feb 29
      {{2000, 1, 1, 13, 14, 15}, {2000, 1, 1, 0, 0, 0}, 13 * 3600 + 14 * 60 + 15},
      {{2024, 12, 31, 23, 59, 59}, {2024, 12, 31, 0, 0, 0}, kDay - 1},  // top of every range
      {{2000, 7, 1, 12, 0, 0}, {2000, 1, 1, 12, 0, 0}, 182 * kDay},     // no DST hour
      {{2999, 12, 31, 23, 59, 59}, {2999, 12, 30, 23, 59, 59}, kDay},   // last year accepted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.later.year << "-" << c.later.month << "-" << c.later.day);
    const KTimeSpan span = Local(c.later) - Local(c.earlier);
    EXPECT_EQ(span.seconds(), c.seconds);
  }
}

TEST(KTimeTest, FromLocalFieldsReplacesFieldsOutOfRange) {
  struct Case {
    Fields given, used;
  };
  const Case cases[] = {
      {{1899, 13, 0, 24, 61, 61}, {2000, 1, 1, 0, 0, 0}},
      {{3000, 6, 15, 12, 30, 0}, {2000, 6, 15, 12, 30, 0}},
      {{2010, 0, 10, 8, 0, 0}, {2010, 1, 10, 8, 0, 0}},
      {{2010, -3, 10, 8, 0, 0}, {2010, 1, 10, 8, 0, 0}},
      {{2010, 5, 32, 8, 0, 0}, {2010, 5, 1, 8, 0, 0}},
      {{2010, 5, -1, 8, 0, 0}, {2010, 5, 1, 8, 0, 0}},
      {{2010, 5, 10, 24, 60, 60}, {2010, 5, 10, 0, 0, 0}},
      {{2010, 5, 10, -1, -1, -1}, {2010, 5, 10, 0, 0, 0}},
      // A day the month lacks is not replaced: the C runtime rolls it over.
      {{2010, 2, 31, 8, 0, 0}, {2010, 3, 3, 8, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.given.year << "-" << c.given.month << "-" << c.given.day << " "
                 << c.given.hour << ":" << c.given.minute << ":" << c.given.second);
    EXPECT_EQ(Local(c.given).seconds(), Local(c.used).seconds());
  }
}

TEST(KTimeTest, CurrentTimeOutsideTheSupportedRangeFallsBackTo2000) {
  const KTime fallback = KTime::FromLocalFields(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(KTime::FromClockForTesting(0), KTime(0));
  EXPECT_EQ(KTime::FromClockForTesting(kMaxKTimeSeconds), KTime(kMaxKTimeSeconds));
  EXPECT_EQ(KTime::FromClockForTesting(kMaxKTimeSeconds + 1), fallback);
  EXPECT_EQ(KTime::FromClockForTesting(-1), fallback);

  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const KTime now;
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(now.seconds(), before);
  EXPECT_LE(now.seconds(), after);
}

}  // namespace
}  // namespace cf::time
