#include "terminal/LocalClock.h"

namespace quorvale {

[[gnu::hot]] const tm& LocalClock::At(const timespec& now) {
  Last = now;
  if (now.tv_sec != CachedSecond) {
    // The zone's offset changes only where a minute begins, of the local clock (a zone's
    // transitions, a leap second's 60th second) or of the system's: inside both minutes of the
    // last conversion only the seconds move on, and the conversion is left out.
    const time_t ahead = now.tv_sec - CachedSecond;
    const bool sameMinute = CachedSecond >= 0 && ahead > 0 && ahead < 60 &&
                            CachedLocal.tm_sec + ahead <= 59 &&
                            now.tv_sec / 60 == CachedSecond / 60;
    if (sameMinute)
      CachedLocal.tm_sec += static_cast<int>(ahead);
    else
      Zone.Convert(now.tv_sec, CachedLocal);
    CachedSecond = now.tv_sec;
  }
  return CachedLocal;
}

ZoneDaylight LocalClock::DaylightSaving() {
  if (CachedZone.Year != CachedLocal.tm_year)
    CachedZone = ExamineZoneYear(Zone, CachedLocal.tm_year);
  return DaylightOf(CachedLocal, CachedZone);
}

}  // namespace quorvale
