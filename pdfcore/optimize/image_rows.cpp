/*
 * Builds the pixel-row layout of an image XObject from its dictionary. The subtype must name an
 * image and the columns come from /Width. Colours and depth come either from an image mask, fixed
 * at one 1-bit component, or from the colour space and /BitsPerComponent. Any value that cannot be
 * read or lies outside the accepted ranges gives nullopt rather than a guessed layout.
 */
#include "optimize/image_rows.h"

#include "objects.h"

#include <string_view>

namespace pdfcore {

namespace {

const TPDFObject* Resolved(const TPDFObject* value) {
    // Follows one indirect reference; a direct value is returned as it is.
    if (const auto* reference = As<TPDFIndRef>(value)) {
        return reference->Resolve();
    }
    return value;
}

std::string_view NameOf(const TPDFObject* value) {
    const auto* name = As<TPDFName>(Resolved(value));
    // Anything that is not a name gives an empty view, which matches none of the names it is
    // compared against.
    return name ? std::string_view(name->Value) : std::string_view();
}

// Components per pixel of a colour space value; 0 when unknown.
std::int32_t ComponentsOf(const TPDFObject* space) {
    space = Resolved(space);
    const std::string_view device = NameOf(space);
    if (device == "DeviceGray") {
        return 1;
    }
    if (device == "DeviceRGB") {
        return 3;
    }
    if (device == "DeviceCMYK") {
        return 4;
    }
    const auto* array = As<TPDFArray>(space);
    if (array == nullptr || array->Count() < 1) {
        return 0;
    }
    const std::string_view family = NameOf(array->Item(0));
    // Each of these gives one component per pixel; for Indexed that component is the palette
    // index, whatever the base space holds.
    if (family == "Indexed" || family == "CalGray" || family == "Separation") {
        return 1;
    }
    if (family == "CalRGB" || family == "Lab") {
        return 3;
    }
    if (family == "ICCBased") {
        const auto* profile = As<TPDFStream>(Resolved(array->Item(1)));
        // Only an /N of 1, 3 or 4 is taken; a missing profile stream or any other count gives 0.
        const std::int32_t n = profile ? profile->Dictionary()->GetInteger("N", 0) : 0;
        return n == 1 || n == 3 || n == 4 ? n : 0;
    }
    if (family == "DeviceN") {
        const auto* names = As<TPDFArray>(Resolved(array->Item(1)));
        // One component per colorant name in the array.
        return names ? names->Count() : 0;
    }
    return 0;
}

} // namespace

std::optional<TPixelRows> ImageRowsOf(const TPDFDictionary& dictionary) {
    if (NameOf(dictionary.GetValue("Subtype")) != "Image") {
        return std::nullopt;
    }
    constexpr std::int32_t kMaxColumns = 1 << 20;
    constexpr std::int32_t kMaxColors = 32; // the most a predictor's /Colors may say
    TPixelRows rows;
    rows.Columns = dictionary.GetInteger("Width", 0);
    const auto* mask = As<TPDFBoolean>(dictionary.GetValue("ImageMask", true));
    // An image mask always has one 1-bit component; its /ColorSpace and /BitsPerComponent are not
    // read.
    if (mask != nullptr && mask->Value) {
        rows.Colors = 1;
        rows.BitsPerComponent = 1;
    } else {
        rows.Colors = ComponentsOf(dictionary.GetValue("ColorSpace"));
        rows.BitsPerComponent = dictionary.GetInteger("BitsPerComponent", 0);
    }
    const std::int32_t bits = rows.BitsPerComponent;
    const bool depthOk = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    // Example: a DeviceN space with 40 colorants gives 40 colours, above kMaxColors, so the result
    // is nullopt; a missing /Width reads as 0 and is refused too.
    if (rows.Colors < 1 || rows.Colors > kMaxColors || !depthOk || rows.Columns < 1 ||
        rows.Columns > kMaxColumns) {
        return std::nullopt;
    }
    return rows;
}

} // namespace pdfcore
