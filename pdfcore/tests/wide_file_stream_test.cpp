/*
 * Exercises TBrisPDFWideFileStream through UTF-16 paths: it creates, truncates, reads, seeks and
 * rewrites a file with a non-ASCII name, and checks that refused mode values, a missing file and a
 * folder raise EFCreateError.
 */
#include "wide_file_stream.h"

#include "platform/text.h"
#include "testsupport/corpus.h"

#include <gtest/gtest.h>

namespace pdfcore {
namespace {

using Stream = TBrisPDFWideFileStream;

// Goes through the UTF-8 narrow form of the path, so the non-ASCII name reaches the stream as
// UTF-16.
std::u16string Wide(const std::filesystem::path& path) {
    return platform::Utf8ToUtf16(path.string());
}

TEST(TBrisPDFWideFileStream, CreateWriteReadAndResize) {
    testsupport::TempDir dir;
    const std::u16string path = Wide(dir / "d\xc3\xa9j\xc3\xa0.bin"); // non-ASCII name
    {
        // The inner scope closes the writer before the file is opened again.
        Stream out(path, Stream::kCreate);
        EXPECT_EQ(out.Write("hello world", 11), 11u);
        EXPECT_EQ(out.Size(), 11);
        EXPECT_TRUE(out.SetSize(5));
        EXPECT_EQ(out.Position(), 5);
        EXPECT_EQ(out.Size(), 5);
    }
    Stream in(path, Stream::kRead | Stream::kShareDenyWrite);
    char buffer[16] = {};
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(in.Seek(1), 1);
    EXPECT_EQ(in.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "el");
    EXPECT_EQ(in.Write("x", 1), 0u); // read-only
    {
        Stream rw(path, Stream::kReadWrite | Stream::kShareExclusive);
        EXPECT_EQ(rw.Write("J", 1), 1u);
    }
    // The read-write stream starts at offset 0, so one byte turns "hello" into "Jello" and the
    // length stays 5.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "d\xc3\xa9j\xc3\xa0.bin"), "Jello");
}

TEST(TBrisPDFWideFileStream, RefusedModesAndMissingFilesRaise) {
    testsupport::TempDir dir;
    const std::u16string path = Wide(dir / "f.bin");
    EXPECT_THROW(Stream(path, Stream::kRead), EFCreateError); // missing: opening never creates
    // The temporary creates the file and closes it at the end of the statement, so the later
    // throws come from the mode values, not from a missing file.
    Stream(path, Stream::kCreate);
    EXPECT_THROW(Stream(path, 3), EFCreateError);                         // access 3
    EXPECT_THROW(Stream(path, 0x50), EFCreateError);                      // sharing 5
    EXPECT_THROW(Stream(Wide(dir.Path()), Stream::kRead), EFCreateError); // a folder
    try {
        Stream(path, 3);
    } catch (const EFCreateError& error) {
        EXPECT_STREQ(error.what(), "Error");
    }
    EXPECT_NO_THROW(Stream(path, Stream::kWrite | Stream::kShareDenyNone));
}

} // namespace
} // namespace pdfcore
