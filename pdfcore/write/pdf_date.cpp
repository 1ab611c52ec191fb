#include "write/pdf_date.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

namespace pdfcore {
namespace {

TPDFClock& ClockHook() {
    static TPDFClock clock;
    return clock;
}

// SOURCE_DATE_EPOCH (seconds since 1970) pins the clock, as reproducible builds do: a batch
// that must give the same bytes for the same input sets it. Its moment is written in UTC.
platform::LocalTime SystemNow() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        const std::string_view text(epoch);
        long long seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error == std::errc() && end == text.data() + text.size() && seconds >= 0) {
            platform::LocalTime pinned;
            const auto moment = static_cast<std::time_t>(seconds);
            gmtime_r(&moment, &pinned.Fields);
            return pinned;
        }
    }
    return platform::ToLocalTime(std::time(nullptr));
}

// Appends `value` as exactly `width` decimal digits (leading zeros; larger values in full).
void AppendDigits(std::string& out, long value, int width) {
    char buffer[24];
    const int n = std::snprintf(buffer, sizeof buffer, "%0*ld", width, value);
    out.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Characters [first, first + count) of `text`, clipped to its end.
std::string_view Cut(std::string_view text, std::size_t first, std::size_t count) {
    if (first >= text.size()) {
        return {};
    }
    return text.substr(first, count);
}

} // namespace

void SetPDFClock(TPDFClock clock) {
    ClockHook() = std::move(clock);
}

std::string PDFDateText(const platform::LocalTime& time) {
    const std::tm& f = time.Fields;
    std::string out = "D:";
    AppendDigits(out, f.tm_year + 1900L, 4);
    AppendDigits(out, f.tm_mon + 1L, 2);
    AppendDigits(out, f.tm_mday, 2);
    AppendDigits(out, f.tm_hour, 2);
    AppendDigits(out, f.tm_min, 2);
    AppendDigits(out, f.tm_sec, 2);
    const long minutes = time.OffsetSeconds / 60;
    if (minutes == 0) {
        out += 'Z';
        return out;
    }
    out += minutes > 0 ? '+' : '-';
    const long magnitude = std::labs(minutes);
    AppendDigits(out, magnitude / 60, 2);
    out += '\'';
    AppendDigits(out, magnitude % 60, 2);
    out += '\'';
    return out;
}

std::string PDFDateNow() {
    const TPDFClock& clock = ClockHook();
    return PDFDateText(clock ? clock() : SystemNow());
}

std::string PDFDateToXMPDate(std::string_view pdfDate) {
    if (pdfDate.substr(0, 2) != "D:") {
        return std::string(pdfDate);
    }
    // Positions in "D:YYYYMMDDHHmmSS+hh'mm'": year 2, month 6, day 8, hour 10, minute 12,
    // second 14, zone sign 16, zone hours 17, zone minutes 20.
    std::string out;
    out += Cut(pdfDate, 2, 4);
    out += '-';
    out += Cut(pdfDate, 6, 2);
    out += '-';
    out += Cut(pdfDate, 8, 2);
    out += 'T';
    out += Cut(pdfDate, 10, 2);
    out += ':';
    out += Cut(pdfDate, 12, 2);
    out += ':';
    out += Cut(pdfDate, 14, 2);
    const std::string_view zone = Cut(pdfDate, 16, 1);
    if (zone == "Z") {
        out += 'Z';
    } else if (zone == "+" || zone == "-") {
        out += zone;
        out += Cut(pdfDate, 17, 2);
        out += ':';
        out += Cut(pdfDate, 20, 2);
    }
    return out;
}

} // namespace pdfcore
