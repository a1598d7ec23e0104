// The local clock with milliseconds, and the pseudo-random generator seeded from it.
#pragma once

#include <cstdint>

namespace tabulon::platform {

struct TLocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The current local date and time.
TLocalDateTime Now();

// The local date and time of `aSeconds` after the Unix epoch, with the given milliseconds; false
// (and `aLocal` unchanged) when the system cannot convert it.
bool LocalTimeOf(int64_t aSeconds, int aMillisecond, TLocalDateTime& aLocal);

// Whole milliseconds from 1970-01-01 08:00:00.000 to `t`, both read as the same local clock
// (the Unix epoch for a clock set to UTC+8).
int64_t MillisecondsSince1970(const TLocalDateTime& t);

// A small pseudo-random generator. Seed it with SeedFromClock (the clock's milliseconds mixed
// with the process id, so that two processes started in the same millisecond draw differently).
class TRandomGenerator {
 public:
  TRandomGenerator() { SeedFromClock(); }
  void Seed(uint64_t aSeed);
  void SeedFromClock();
  // A value from 0 to range - 1 (0 when range <= 0).
  int32_t Next(int32_t aRange);

 private:
  uint64_t fState = 0;
};

}  // namespace tabulon::platform
