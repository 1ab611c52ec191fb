/*
 * Tests PrepareStream, which turns a stream as it was read into the dictionary and data to be
 * written, and UndoPredictor, which reverses PNG and TIFF predictors. Each table case builds a
 * stream from dictionary text and data, prepares it under one set of save settings, and checks the
 * resulting /Filter, /DecodeParms, data and /Length. It also checks that the source stream is left
 * unchanged. Expected data comes from the same CompressString and ArmourString calls the code
 * under test uses, so results compare byte for byte. In the cases, method 0 is named /FlateDecode
 * and method 1 /RunLengthDecode, armour kind 0 /ASCIIHexDecode and kind 1 /ASCII85Decode.
 */
#include "save_streams.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "filters/filter.h"
#include "pdfalt/errors.h"
#include "save_test_support.h"
#include "save_values.h"

namespace pdfalt {
namespace {

using testing::kTestTag;
using testing::ParseDict;
using testing::Pixels;
using testing::PngEncode;

// Three near-identical content lines, so Flate output clearly differs from the plain text and
// maximum compression differs from the stored form.
const std::string kPlain = "BT /F1 12 Tf 72 712 Td (A line of page content, repeated) Tj ET\n"
                           "BT /F1 12 Tf 72 700 Td (A line of page content, repeated) Tj ET\n"
                           "BT /F1 12 Tf 72 688 Td (A line of page content, repeated) Tj ET\n";

// The bytes of a tiny baseline JPEG are never touched, whatever the settings.
const std::string kJpegBytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\xFF\xD9", 14);

// Method 0, which every case expects to appear as /FlateDecode; the level defaults as in the
// library.
std::string Flate(std::string_view data, int level = kLevelDefault) {
    return CompressString(0, data, level);
}

// Decoding only: with compression off, every filter that can be undone is removed and the data is
// written bare.
TkvStreamSaveSettings Decode() {
    return {.DecodeFilters = true};
}
// Level 0 gives Flate's stored form and level 3 its maximum, judging by the expected results;
// run-length output is the same at levels 0 and 3. With decode false, data that is already
// compressed keeps its filters.
TkvStreamSaveSettings Compress(std::uint8_t method, std::uint8_t level, bool decode = true) {
    return {.DecodeFilters = decode, .Compress = true, .Method = method, .Level = level};
}

// The text of one entry of a prepared dictionary ("" when absent).
std::string Entry(const TkvPDFDictObject& dict, std::string_view key) {
    // The value is rendered by the writer with an empty store and no encryption, so the check sees
    // exactly what would be written for a direct value.
    const TkvPDFObject* value = dict.Find(key);
    if (value == nullptr) {
        return "";
    }
    const TkvPDFObjectStore store;
    return TkvValueWriter(store, nullptr, nullptr).Text(value, kNoEncryption);
}

// One table row: the stream's dictionary text and raw data, the settings, and the expected /Filter
// text, /DecodeParms text and data.
struct StreamCase {
    const char* name;
    std::string dict;
    std::string data;
    TkvStreamSaveSettings settings;
    std::string filter; // expected /Filter text, "" for none
    std::string params; // expected /DecodeParms text, "" for none
    std::string result; // expected data
};

// Besides the expected entries, each case requires the abbreviated /DP key to be gone and /Length
// to equal the size of the prepared data.
void CheckCase(const StreamCase& c) {
    SCOPED_TRACE(c.name);
    const TkvPDFObjectStore store;
    TkvPDFStreamObject stream(ParseDict(c.dict));
    stream.Data = c.data;
    // The prepared result holds its own dictionary; the checks below read only from it.
    const TkvPreparedStream prepared = PrepareStream(stream, store, c.settings);
    EXPECT_EQ(Entry(*prepared.Dict, "/Filter"), c.filter);
    EXPECT_EQ(Entry(*prepared.Dict, "/DecodeParms"), c.params);
    EXPECT_EQ(Entry(*prepared.Dict, "/DP"), "");
    EXPECT_EQ(prepared.Data, c.result);
    EXPECT_EQ(Entry(*prepared.Dict, "/Length"), std::to_string(c.result.size()));
    // The stream itself stays as it was read.
    EXPECT_EQ(stream.Data, c.data);
    // None of the case dictionaries has /Length, so this fails if PrepareStream writes its /Length
    // into the source dictionary instead of a copy.
    EXPECT_EQ(Entry(*stream.Dict, "/Length"), "");
}

TEST(PrepareStream, FiltersByTheSettings) {
    // ASCII85-armoured JPEG bytes, used to show that decoding removes the armour but stops at
    // /DCTDecode.
    const std::string a85Jpeg = ArmourString(1, kJpegBytes);
    // A single filter name stays a name and an array stays an array, even one left with one entry,
    // as in "[ /DCTDecode ]". A filter added in front of a kept one turns a name into an array.
    const StreamCase cases[] = {
        {"decoding_removes_flate", "<< /Filter /FlateDecode >>", Flate(kPlain), Decode(), "", "",
         kPlain},
        {"decoding_keeps_dct", "<< /Filter /DCTDecode >>", kJpegBytes, Decode(), "/DCTDecode", "",
         kJpegBytes},
        {"decoding_chain_stops_at_dct", "<< /Filter [/ASCII85Decode /DCTDecode] >>", a85Jpeg,
         Decode(), "[ /DCTDecode ]", "", kJpegBytes},
        {"decoding_whole_chain", "<< /Filter [/ASCIIHexDecode /FlateDecode] >>",
         ArmourString(0, Flate(kPlain)), Decode(), "", "", kPlain},
        // The LZW example of ISO 32000, armoured in hexadecimal.
        {"decoding_lzw", "<< /Filter [/ASCIIHexDecode /LZWDecode] >>", "800B6050220C0C8501>",
         Decode(), "", "", "-----A---B"},
        {"decoding_runlength", "<< /Filter /RunLengthDecode >>", CompressString(1, kPlain, 0),
         Decode(), "", "", kPlain},
        {"recompress_maximum", "<< /Filter /FlateDecode >>", Flate(kPlain, kLevelNone),
         Compress(0, 3), "/FlateDecode", "", Flate(kPlain, kLevelMaximum)},
        // An array emptied by decoding leaves no /Filter, so the new filter is a plain name.
        {"emptied_array_then_name", "<< /Filter [/ASCIIHexDecode /FlateDecode] >>",
         ArmourString(0, Flate(kPlain)), Compress(0, 3), "/FlateDecode", "",
         Flate(kPlain, kLevelMaximum)},
        {"recompress_in_front_of_dct", "<< /Filter [/ASCII85Decode /DCTDecode] >>", a85Jpeg,
         Compress(0, 3), "[ /FlateDecode /DCTDecode ]", "", Flate(kJpegBytes, kLevelMaximum)},
        {"stored_form", "<< >>", kPlain, Compress(0, 0), "/FlateDecode", "",
         Flate(kPlain, kLevelNone)},
        {"runlength_level_0", "<< /Filter /FlateDecode >>", Flate(kPlain), Compress(1, 0),
         "/RunLengthDecode", "", CompressString(1, kPlain, 0)},
        {"runlength_level_3", "<< >>", kPlain, Compress(1, 3), "/RunLengthDecode", "",
         CompressString(1, kPlain, 0)},
        // Without decoding, compression leaves streams alone that already are compressed.
        {"own_method_kept", "<< /Filter /FlateDecode >>", Flate(kPlain), Compress(0, 3, false),
         "/FlateDecode", "", Flate(kPlain)},
        {"lone_dct_kept", "<< /Filter /DCTDecode >>", kJpegBytes, Compress(0, 3), "/DCTDecode", "",
         kJpegBytes},
        {"jbig2_kept", "<< /Filter /JBIG2Decode >>", "jbig2", Compress(0, 3), "/JBIG2Decode", "",
         "jbig2"},
        {"ccitt_kept", "<< /Filter /CCITTFaxDecode >>", "fax", Compress(1, 0), "/CCITTFaxDecode",
         "", "fax"},
        {"array_with_flate_kept", "<< /Filter [/ASCII85Decode /FlateDecode] >>",
         ArmourString(1, Flate(kPlain)), Compress(0, 3, false), "[ /ASCII85Decode /FlateDecode ]",
         "", ArmourString(1, Flate(kPlain))},
        {"array_with_ccitt_kept", "<< /Filter [/CCITTFaxDecode] >>", "fax", Compress(0, 3),
         "[ /CCITTFaxDecode ]", "", "fax"},
        {"jpx_gets_flate_in_front", "<< /Filter /JPXDecode >>", "jpx", Compress(0, 2),
         "[ /FlateDecode /JPXDecode ]", "", Flate("jpx")},
        {"runlength_in_front_of_flate", "<< /Filter /FlateDecode >>", Flate(kPlain),
         Compress(1, 2, false), "[ /RunLengthDecode /FlateDecode ]", "",
         CompressString(1, Flate(kPlain), 0)},
        // A method the library does not know compresses nothing.
        {"unknown_method", "<< >>", kPlain, Compress(7, 2), "", "", kPlain},
        {"armour_hex",
         "<< /Filter /FlateDecode >>",
         Flate(kPlain),
         {.Armour = true, .ArmourKind = 0},
         "[ /ASCIIHexDecode /FlateDecode ]",
         "",
         ArmourString(0, Flate(kPlain))},
        {"armour_already_first",
         "<< /Filter /ASCII85Decode >>",
         "z~>",
         {.Armour = true, .ArmourKind = 1},
         "/ASCII85Decode",
         "",
         "z~>"},
        {"armour_after_compression",
         "<< >>",
         kPlain,
         {.Compress = true, .Method = 0, .Level = 3, .Armour = true, .ArmourKind = 1},
         "[ /ASCII85Decode /FlateDecode ]",
         "",
         ArmourString(1, Flate(kPlain, kLevelMaximum))},
        // Nothing to do: the /Filter stays as it was, however odd.
        {"no_settings_keeps_odd_filter", "<< /Filter 5 >>", "x", {}, "5", "", "x"},
    };
    // CheckCase scopes its own trace with the case name, so a failure names its row.
    for (const auto& c : cases) {
        CheckCase(c);
    }
}

// Every byte minus the byte `step` places to its left within its row.
std::string TiffEncode8(std::string_view plain, std::size_t rowBytes, std::size_t step) {
    // For example, with rowBytes 3 and step 1, the row 10 12 15 becomes 10 2 3; differences are
    // always taken from the plain bytes, never from ones already encoded.
    std::string out(plain);
    for (std::size_t start = 0; start < plain.size(); start += rowBytes) {
        // std::min clips a short last row, and the first `step` bytes of each row have no left
        // neighbour within the row and stay as they are.
        for (std::size_t i = std::min(plain.size(), start + rowBytes); i-- > start + step;) {
            out[i] = static_cast<char>(plain[i] - plain[i - step]);
        }
    }
    return out;
}

TEST(UndoPredictor, PngAndTiff) {
    const TkvPDFObjectStore store;
    // 67 bytes: with /Colors 3 and /Columns 5 a row is 15 bytes and a pixel 3 bytes, so four full
    // rows and a 7-byte last row.
    const std::string rgb = Pixels(5 * 3 * 4 + 7); // four rows of 5 RGB pixels, a short fifth
    // Row types 0 to 4 are None, Sub, Up, Average and Paeth; each encoded row starts with its type
    // byte.
    for (int type = 0; type <= 4; ++type) {
        SCOPED_TRACE(type);
        const auto params = ParseDict("<< /Predictor 15 /Colors 3 /Columns 5 >>");
        EXPECT_EQ(UndoPredictor(PngEncode(rgb, 15, 3, type), params.get(), store), rgb);
    }
    // Two bits per component: one byte per pixel for the predictor, rows of 2 bytes.
    const std::string packed = Pixels(8);
    // 8 columns of 2 bits fill 2 bytes per row, and a pixel smaller than a byte still steps by one
    // byte, so Pixels(8) makes four Paeth rows.
    const auto twoBit = ParseDict("<< /Predictor 12 /BitsPerComponent 2 /Columns 8 >>");
    EXPECT_EQ(UndoPredictor(PngEncode(packed, 2, 1, 4), twoBit.get(), store), packed);

    const auto tiff = ParseDict("<< /Predictor 2 /Colors 3 /Columns 5 >>");
    // The TIFF predictor works on 8-bit samples, so the step is one pixel of three components, 3
    // bytes.
    EXPECT_EQ(UndoPredictor(TiffEncode8(rgb, 15, 3), tiff.get(), store), rgb);
    // 16-bit samples: 0x0102 then 0x0304 stored as their difference 0x0202.
    const auto tiff16 = ParseDict("<< /Predictor 2 /BitsPerComponent 16 /Columns 2 >>");
    // Columns 2 with one 16-bit component gives a 4-byte row of two big-endian samples; 0x0102 +
    // 0x0202 = 0x0304.
    EXPECT_EQ(UndoPredictor(std::string("\x01\x02\x02\x02", 4), tiff16.get(), store),
              std::string("\x01\x02\x03\x04", 4));
    // Carries cross the byte boundary: 0x00FF + 0x0001 = 0x0100.
    EXPECT_EQ(UndoPredictor(std::string("\x00\xFF\x00\x01", 4), tiff16.get(), store),
              std::string("\x00\xFF\x01\x00", 4));

    // Without parameters, or with /Predictor 1, the data comes back unchanged and the other
    // entries, even /Columns 0, are not checked.
    EXPECT_EQ(UndoPredictor("abc", nullptr, store), "abc");
    const auto none = ParseDict("<< /Predictor 1 /Columns 0 >>");
    EXPECT_EQ(UndoPredictor("abc", none.get(), store), "abc");
}

// Each of these dictionaries yields std::nullopt rather than an exception, which lets
// PrepareStream keep the filter instead of failing the save.
TEST(UndoPredictor, RefusesWhatItCannotUndo) {
    const TkvPDFObjectStore store;
    const char* refused[] = {
        "<< /Predictor 5 >>",                          // no such predictor
        "<< /Predictor 2 /BitsPerComponent 4 >>",      // TIFF below 8 bits
        "<< /Predictor 12 /Columns 0 >>",              // no pixels per row
        "<< /Predictor 12 /Colors 0 >>",               // no colour components
        "<< /Predictor 12 /BitsPerComponent 3 >>",     // not a PDF component size
        "<< /Predictor 12 /Columns 99999999999999 >>", // rows past any real image
        "<< /Predictor /Twelve >>",                    // not a number
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        const auto params = ParseDict(text);
        EXPECT_EQ(UndoPredictor(std::string("\x00\x01\x02", 3), params.get(), store), std::nullopt);
    }
    // An unknown PNG row type cannot be undone either.
    const auto png = ParseDict("<< /Predictor 12 /Columns 2 >>");
    // One-byte pixels and two columns make each row a type byte plus 2 bytes; the type byte 7 lies
    // outside PNG's 0 to 4.
    EXPECT_EQ(UndoPredictor(std::string("\x07\x01\x02", 3), png.get(), store), std::nullopt);
}

TEST(PrepareStream, DecodeParmsFollowTheFilters) {
    const std::string rows = Pixels(4 * 6);
    // Up-predicted rows of 4 one-byte pixels, matching /Columns 4 with the default one 8-bit
    // component.
    const std::string predicted = Flate(PngEncode(rows, 4, 1, 2));
    const std::string lzwExample = "800B6050220C0C8501>";
    // Parameters go with the filters they belong to: removed with a decoded filter, padded with
    // null when a filter is put in front. When a filter cannot be undone, decoding stops there and
    // the remaining filters keep their parameters.
    const StreamCase cases[] = {
        // The predictor is undone with the filter, and its parameters go with it.
        {"png_flate_decoded",
         "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>", predicted,
         Decode(), "", "", rows},
        {"png_flate_recompressed",
         "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>", predicted,
         Compress(0, 3), "/FlateDecode", "", Flate(rows, kLevelMaximum)},
        {"abbreviated_key", "<< /Filter /FlateDecode /DP << /Predictor 12 /Columns 4 >> >>",
         predicted, Decode(), "", "", rows},
        {"array_params_shift",
         "<< /Filter [/FlateDecode /DCTDecode] /DecodeParms [null << /ColorTransform 0 >>] >>",
         Flate(kJpegBytes), Decode(), "[ /DCTDecode ]", "[ <<\r\n/ColorTransform 0\r\n>> ]",
         kJpegBytes},
        {"array_params_all_gone",
         "<< /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 "
         ">>] >>",
         ArmourString(0, predicted), Decode(), "", "", rows},
        // A filter put in front of one with parameters turns them into an aligned array.
        {"front_of_single_with_params", "<< /Filter /JPXDecode /DecodeParms << /K 1 >> >>", "jpx",
         Compress(0, 2), "[ /FlateDecode /JPXDecode ]", "[ null <<\r\n/K 1\r\n>> ]", Flate("jpx")},
        {"front_of_array_with_params",
         "<< /Filter [/DCTDecode] /DecodeParms [<< /ColorTransform 0 >>] >>", kJpegBytes,
         Compress(0, 3), "[ /FlateDecode /DCTDecode ]", "[ null <<\r\n/ColorTransform 0\r\n>> ]",
         Flate(kJpegBytes, kLevelMaximum)},
        // A lone dictionary beside a one-element array belongs to its filter.
        {"lone_dict_beside_array",
         "<< /Filter [/DCTDecode] /DecodeParms << /ColorTransform 1 >> >>", kJpegBytes,
         Compress(0, 3), "[ /FlateDecode /DCTDecode ]", "[ null <<\r\n/ColorTransform 1\r\n>> ]",
         Flate(kJpegBytes, kLevelMaximum)},
        // Parameters that we cannot honour stop the decoding; the data keeps its filter and
        // parameters, so it still reads correctly.
        {"lzw_without_early_change", "<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>",
         "lzw", Decode(), "/LZWDecode", "<<\r\n/EarlyChange 0\r\n>>", "lzw"},
        {"tiff_4bit_stays",
         "<< /Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 4 >> >>",
         Flate(kPlain), Decode(), "/FlateDecode", "<<\r\n/Predictor 2\r\n/BitsPerComponent 4\r\n>>",
         Flate(kPlain)},
        {"stop_after_hex",
         "<< /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 9 >>] >>",
         ArmourString(0, Flate(kPlain)), Decode(), "[ /FlateDecode ]",
         "[ <<\r\n/Predictor 9\r\n>> ]", Flate(kPlain)},
        {"lzw_with_early_change_1",
         "<< /Filter [/ASCIIHexDecode /LZWDecode] /DecodeParms [null << /EarlyChange 1 >>] >>",
         lzwExample, Decode(), "", "", "-----A---B"},
    };
    for (const auto& c : cases) {
        CheckCase(c);
    }
}

// /Filter and /DecodeParms here are indirect; the parameter array's only element is itself a
// reference, so resolving takes two hops.
TEST(PrepareStream, ResolvesIndirectFilterValues) {
    TkvPDFObjectStore store;
    auto add = [&](std::int32_t number, const std::string& text) {
        auto object =
            std::make_unique<TkvPDFIndirectObject>(kTestTag, number, 0, testing::ParseValue(text));
        // Every object is marked as used once, as objects are when they belong to a document being
        // saved.
        object->UseCount = 1;
        store.Add(std::move(object));
    };
    add(20, "[/FlateDecode]");
    add(21, "[22 0 R]");
    add(22, "<< /Predictor 12 /Columns 4 >>");
    const std::string rows = Pixels(8);
    // /Length 5 is deliberately wrong; the prepared dictionary must replace it with the written
    // size.
    TkvPDFStreamObject stream(ParseDict("<< /Filter 20 0 R /DecodeParms 21 0 R /Length 5 >>"));
    // Two Sub-predicted rows of 4 bytes.
    stream.Data = Flate(PngEncode(rows, 4, 1, 1));
    const TkvPreparedStream prepared = PrepareStream(stream, store, Decode());
    EXPECT_EQ(prepared.Dict->Find("/Filter"), nullptr);
    EXPECT_EQ(prepared.Dict->Find("/DecodeParms"), nullptr);
    EXPECT_EQ(prepared.Data, rows);
    // /Length is the written size and keeps its place among the entries.
    EXPECT_EQ(prepared.Dict->KeyAt(0)->Name, "/Length");
    EXPECT_EQ(Entry(*prepared.Dict, "/Length"), "8");
}

TEST(PrepareStream, Errors) {
    const TkvPDFObjectStore store;
    struct ErrorCase {
        const char* name;
        std::string dict;
        std::string data;
        TkvStreamSaveSettings settings;
        std::string message;
    };
    const ErrorCase cases[] = {
        {"integer_filter", "<< /Filter 5 >>", "x", Decode(),
         "Unexpected filter object, found (Integer Object)"},
        {"dictionary_filter", "<< /Filter << >> >>", "x", Compress(0, 2, false),
         "Unexpected filter object, found (Dictionary Object)"},
        // A stream that cannot be decoded stops the save with the decoder's error.
        {"runlength_without_marker", "<< /Filter /RunLengthDecode >>",
         "\x02"
         "abc",
         Decode(), "EndOfData Marker is wrong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TkvPDFStreamObject stream(ParseDict(c.dict));
        stream.Data = c.data;
        // ErrorOf gives the message of the error the call throws, so each row checks the text a
        // save would report.
        EXPECT_EQ(ErrorOf([&] { PrepareStream(stream, store, c.settings); }), c.message);
    }
    // The integer /Filter case again, checked for its exception type. With no settings the same
    // dictionary is kept unchanged, so the error comes only from inspecting the filter.
    TkvPDFStreamObject stream(ParseDict("<< /Filter 5 >>"));
    EXPECT_THROW(PrepareStream(stream, store, Decode()), EUnexpectedObjectError);
}

} // namespace
} // namespace pdfalt
