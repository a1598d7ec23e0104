/*
 * Turns the system clock into local date and time fields through localtime_r, counts milliseconds
 * from a civil date back to a fixed local epoch, and draws pseudo-random numbers from one 64-bit
 * state that every draw with a positive range advances.
 */
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace tabulon::platform {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February are counted as months 10 and 11 of the year before, so the leap day falls
  // at the end of that counted year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Example: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080
  // - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

TLocalDateTime Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  TLocalDateTime t;
  // A failed conversion is ignored here: t keeps its defaults, 1970-01-01 00:00:00.000.
  LocalTimeOf(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000), t);
  return t;
}

bool LocalTimeOf(int64_t aSeconds, int aMillisecond, TLocalDateTime& aLocal) {
  const time_t time = static_cast<time_t>(aSeconds);
  struct tm tm;
  if (localtime_r(&time, &tm) == nullptr) return false;
  aLocal.year = tm.tm_year + 1900;
  aLocal.month = tm.tm_mon + 1;
  aLocal.day = tm.tm_mday;
  aLocal.hour = tm.tm_hour;
  aLocal.minute = tm.tm_min;
  aLocal.second = tm.tm_sec;
  aLocal.millisecond = aMillisecond;
  return true;
}

int64_t MillisecondsSince1970(const TLocalDateTime& t) {
  const int64_t days =
      DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  const int64_t ms =
      ((days * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000 + t.millisecond;
  return ms - 8LL * 3600 * 1000;
}

void TRandomGenerator::Seed(uint64_t aSeed) {
  fState = aSeed;
}

void TRandomGenerator::SeedFromClock() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  const uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000);
  // The nanoseconds are mixed in as well, so two seeds taken within one millisecond by the same
  // process still differ.
  Seed(ms ^ (static_cast<uint64_t>(::getpid()) << 40) ^ static_cast<uint64_t>(ts.tv_nsec));
}

int32_t TRandomGenerator::Next(int32_t aRange) {
  // A range of 0 or less returns before the state moves, so the sequence that follows is
  // unchanged.
  if (aRange <= 0) return 0;
  // splitmix64
  uint64_t z = (fState += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<int32_t>(z % static_cast<uint64_t>(aRange));
}

}  // namespace tabulon::platform
