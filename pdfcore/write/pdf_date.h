#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/time_zone.h"

namespace pdfcore {

// The source of "now" for every date the library writes (CreationDate, ModDate and their XMP
// twins). It answers the local time with its offset from UTC. Tests install a fixed clock.
using TPDFClock = std::function<platform::LocalTime()>;

// Installs the clock used by PDFDateNow; an empty function restores the system clock.
void SetPDFClock(TPDFClock clock);

// The PDF date text of a local time: "D:YYYYMMDDHHmmSS" followed by "Z" at UTC, or by the
// sign, two-digit hours, an apostrophe, two-digit minutes and an apostrophe
// (D:20240131235959+02'00'). Offsets are whole minutes; seconds of an offset are dropped.
std::string PDFDateText(const platform::LocalTime& time);

// PDFDateText of the clock's current local time.
std::string PDFDateNow();

// The XMP form of a PDF date text: D:20240131235959+02'00' gives 2024-01-31T23:59:59+02:00;
// "Z" stays "Z" and a missing zone part gives none. Fields are cut from fixed positions, so a
// shortened date gives a shortened value. A text that does not start with "D:" is returned
// unchanged.
std::string PDFDateToXMPDate(std::string_view pdfDate);

} // namespace pdfcore
