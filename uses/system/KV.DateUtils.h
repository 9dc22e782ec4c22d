// Date-time utilities: date-times <-> Windows file times (the data sets' stored
// form of a date-time), the local-time forms, DOS two-second precision for file
// date comparisons, and the current time as a stamp. Runs on the C library's
// local time zone (System.DateUtils).
#pragma once

#include <cstdint>

#include "System.DateUtils.h"
#include "System.h"

// round((linear V + 109205) * 864,000,000,000): 100-ns units since 1601-01-01,
// no zone conversion. Raises EInvalidOp for NaN or a value beyond the 64-bit count.
TFileTime DateTimeToFileTime(TDateTime V);
// The count taken as signed; dates before 1899-12-30 come back in the negative encoding.
TDateTime FileTimeToDateTime(const TFileTime& FT);
// V is local time: shifted to UTC by the zone's offset on that date.
TFileTime LocalDateTimeToFileTime(TDateTime V);
// The UTC file time as local time with the zone's rules for that date.
TDateTime FileTimeToLocalDateTime(const TFileTime& FT);
TFileTime DateTimeToFileTimeEx(TDateTime V, bool IsLocal);
TDateTime FileTimeToDateTimeEx(const TFileTime& FT, bool AsLocal);

int64_t FileTimeToInt64(const TFileTime& FT);
TFileTime Int64ToFileTime(int64_t N);

// MS: a local time in milliseconds with 0001-01-01 as day 1 (a time stamp's
// milliseconds). 0 gives the file time 0 (no date), and so does a value that is
// no number or lies beyond any date.
TFileTime MSecSinceYear1ToFileTime(double MS);

// The date Year-Month-Day with the time of day of V, in either encoding.
// Raises EConvertError for an invalid date.
TDateTime EncodeDateKeepTime(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime V);

// The current local date and time.
TDateTime GetNow();
// The current local time as "yyyy.mm.dd hh.nn.ss" ("2024.03.07 09.05.00").
String FormatNowStamp();

// The time cut to the two-second steps of DOS file times (sub-seconds dropped,
// seconds made even), as a date-time. Defined for every date.
TDateTime FileTimeToDosPrecision(const TFileTime& FT);
TDateTime DateTimeToDosPrecision(TDateTime V);

// -1, 0, 1 by the instants the values stand for; closer than a millisecond is equal.
int32_t CompareDates(TDateTime A, TDateTime B);
// CompareDates, and when that is not 0, CompareDates again at DOS precision: times
// within one two-second step compare equal.
int32_t CompareFileDates(TDateTime A, TDateTime B);
