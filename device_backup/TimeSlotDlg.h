// The time-slot types that a device backup job stores: which files a run
// takes by their last-write time.
#pragma once
#include "platform/rtl/DateTime.h"

// The device backup uses the first seven (0..6); a stored value above 6 is
// read as tmAll.
enum TTimeMode { tmAll, tmNewer, tmOlder, tmSpan, tmToday, tmLastDays, tmPrevDays, tmUpdate, tmOff, tmError, tmPrompt };
// Stored, not evaluated by the device backup.
enum TTimeRef { trModify, trCreate, trBoth };

struct TTimePeriod {
  TTimeMode Mode = tmAll;
  TTimeRef TmRef = trModify;
  int Days = 7;             // "Not older than" / "Older than"
  TDateTime DayTime = 0.25;  // "Today from": time of day
  TDateTime Dat1 = 0;        // from (whole day)
  TDateTime Dat2 = 0;        // to (whole day)
};
