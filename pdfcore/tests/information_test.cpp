#include "write/information.h"
#include "write/pdf_date.h"

#include <string>

#include <gtest/gtest.h>

namespace pdfcore {
namespace {

platform::LocalTime At(int year, int month, int day, int hour, int minute, int second,
                       long offsetSeconds) {
    platform::LocalTime t;
    t.Fields.tm_year = year - 1900;
    t.Fields.tm_mon = month - 1;
    t.Fields.tm_mday = day;
    t.Fields.tm_hour = hour;
    t.Fields.tm_min = minute;
    t.Fields.tm_sec = second;
    t.OffsetSeconds = offsetSeconds;
    return t;
}

TEST(PDFDate, TextAndXMPFormFollowTheZone) {
    struct Case {
        const char* name;
        long offsetSeconds;
        const char* pdf;
        const char* xmp;
    };
    const Case cases[] = {
        {"east_two_hours", 2 * 3600, "D:20240131235959+02'00'", "2024-01-31T23:59:59+02:00"},
        {"east_half_hour", 5 * 3600 + 1800, "D:20240131235959+05'30'", "2024-01-31T23:59:59+05:30"},
        {"west_three_hours", -3 * 3600, "D:20240131235959-03'00'", "2024-01-31T23:59:59-03:00"},
        {"west_with_minutes", -(9 * 3600 + 1800), "D:20240131235959-09'30'",
         "2024-01-31T23:59:59-09:30"},
        {"utc", 0, "D:20240131235959Z", "2024-01-31T23:59:59Z"},
        {"seconds_of_offset_dropped", 59, "D:20240131235959Z", "2024-01-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = PDFDateText(At(2024, 1, 31, 23, 59, 59, c.offsetSeconds));
        EXPECT_EQ(text, c.pdf);
        EXPECT_EQ(PDFDateToXMPDate(text), c.xmp);
    }
}

TEST(PDFDate, XMPConversionCutsFixedPositions) {
    struct Case {
        const char* pdf;
        const char* xmp;
    };
    const Case cases[] = {
        {"D:20240131235959", "2024-01-31T23:59:59"}, // no zone part
        {"D:2024", "2024--T::"},                     // shortened date, shortened value
        {"D:20240131235959+0", "2024-01-31T23:59:59+0:"},
        {"2024-01-31", "2024-01-31"}, // not a PDF date: unchanged
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf);
        EXPECT_EQ(PDFDateToXMPDate(c.pdf), c.xmp);
    }
}

TEST(PDFDate, NowUsesTheInstalledClock) {
    SetPDFClock([] { return At(1999, 12, 31, 1, 2, 3, -5 * 3600); });
    EXPECT_EQ(PDFDateNow(), "D:19991231010203-05'00'");
    SetPDFClock({});
    const std::string now = PDFDateNow();
    EXPECT_TRUE(now.starts_with("D:20")) << now;
    EXPECT_GE(now.size(), 17u);
}

TEST(PDFTextString, PicksPDFDocEncodingOrUTF16) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"ascii", u"Report", "Report"},
        {"empty", u"", ""},
        {"latin1", u"Caf\u00E9", "Caf\xE9"},
        {"moved_codes", u"\u2022\u20AC\u0141\u02DC", "\x80\xA0\x95\x1F"}, // searched codes
        {"cyrillic", u"A\u0416", std::string("\xFE\xFF\x00\x41\x04\x16", 6)},
        {"undefined_code", u"a\u00AD", std::string("\xFE\xFF\x00\x61\x00\xAD", 6)},
        {"control", std::u16string(u"\u0001", 1), std::string("\xFE\xFF\x00\x01", 4)},
        {"nul", std::u16string(1, u'\0'), std::string("\xFE\xFF\x00\x00", 4)},
        {"surrogate_pair", u"\U0001F600", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFTextString(c.text), c.bytes);
    }
}

} // namespace
} // namespace pdfcore
