#pragma once
// OLE automation dates, as the chart and yield services take their times: days since 30 December
// 1899, the time of day as the fraction.
#include "PackedTime.h"

double OleDateFromPackedTime(const PackedTime& t);
// The time of an OLE automation date, to the centisecond; the empty time for a date outside the
// years 1900..2999 or one that is no finite number.
PackedTime PackedTimeFromOleDate(double date);
