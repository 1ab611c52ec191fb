#include "app/job/library_error.h"

#include "platform/files.h"

#include <gtest/gtest.h>

#include <new>

namespace {

template <class Error> std::exception_ptr Thrown(Error error) {
    return std::make_exception_ptr(std::move(error));
}

// The error hook selects by class name alone, the same rule for every library and for the
// program's own errors.
TEST(ErrorHook, SelectsByClassName) {
    struct HookCase {
        const char* name;
        std::exception_ptr error;
        const char* className;
        bool taken;
    };
    const HookCase cases[] = {
        {"flate_compression", Thrown(app::LibraryError("EZCompressionError", "x")),
         "EZCompressionError", true},
        {"flate_decompression", Thrown(app::LibraryError("EZDecompressionError", "x")),
         "EZDecompressionError", true},
        // A decode stopped at its memory limit is a memory error too.
        {"decode_memory_limit", Thrown(app::LibraryError("EDecodeMemoryLimitError", "x")),
         "EDecodeMemoryLimitError", true},
        {"access_violation", Thrown(app::LibraryError("EAccessViolation", "x")), "EAccessViolation",
         true},
        {"out_of_memory", Thrown(std::bad_alloc()), "EOutOfMemory", true},
        {"damaged_file", Thrown(app::LibraryError("EInvalidPDFFile", "x")), "EInvalidPDFFile",
         false},
        {"file_error", Thrown(platform::EFileError("x")), "EFileError", false},
        {"other_standard_error", Thrown(std::runtime_error("x")), "runtime_error", false},
        {"not_an_exception_class", Thrown(42), "int", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string className = app::ErrorClassName(c.error);
        EXPECT_EQ(className, c.className);
        EXPECT_EQ(app::ErrorHookSelects(className), c.taken);
    }
    EXPECT_EQ(app::ErrorClassName(nullptr), "");
    EXPECT_TRUE(app::ErrorHookSelects("ezcompressionerror")); // letter case does not matter
    EXPECT_TRUE(app::ErrorHookSelects("EOutOfResources"));
}

} // namespace
