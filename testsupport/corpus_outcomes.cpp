/*
 * Holds the expected result of opening every corpus file in two constant tables, one for the
 * primary library and one for the errors with which the secondary library refuses files, and
 * answers lookups by a file's path. Both lookups take the last folder name and the file name from
 * the path and scan their table row by row, so a file is known only under the subfolder it is
 * listed with. The predicates below derive from a row's outcome and encryption flag alone, with no
 * file access. The tables are independent: a file can load in the primary library and still appear
 * among the secondary refusals.
 */
#include "testsupport/corpus_outcomes.h"

#include <string>

namespace testsupport {
namespace {

using Outcome = CorpusOutcome;

// The passwords are the corpus README's. Every rebuilt file but hybrid-xref.pdf is one that
// qpdf --check also reports as damaged; hybrid-xref.pdf, which qpdf reads without complaint,
// is rebuilt here. bad1.pdf holds four letters and no PDF at all.
constexpr CorpusFileOutcome kOutcomes[] = {
    {"peer", "11-pages.pdf", Outcome::Loads, false, "", 11},
    {"peer", "V4-aes-clearmeta.pdf", Outcome::Loads, true, "", 30},
    {"peer", "V4-aes.pdf", Outcome::Loads, true, "", 30},
    {"peer", "V4.pdf", Outcome::Loads, true, "", 30},
    {"peer", "bad-encryption-length.pdf", Outcome::Loads, true, "", 1},
    {"peer", "bad1.pdf", Outcome::NotReadable, false, "", 0},
    {"peer", "bad10.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad11.pdf", Outcome::LoadsByRebuild, false, "", 1},
    {"peer", "bad12.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad13.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad14.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad15.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad16.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad17.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad18.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad19.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad2.pdf", Outcome::LoadsByRebuild, false, "", 1},
    {"peer", "bad20.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad3.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad4.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad5.pdf", Outcome::LoadsByRebuild, false, "", 1},
    {"peer", "bad6.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad7.pdf", Outcome::LoadsByRebuild, false, "", 1},
    {"peer", "bad8.pdf", Outcome::Loads, false, "", 1},
    {"peer", "bad9.pdf", Outcome::Loads, false, "", 1},
    {"peer", "big-ostream.pdf", Outcome::Loads, false, "", 1},
    {"peer", "broken-lzw.pdf", Outcome::Loads, false, "", 1},
    {"peer", "c-object-streams.pdf", Outcome::Loads, false, "", 30},
    {"peer", "c-r5-in.pdf", Outcome::NeedsPassword, true, "user3", 0},
    {"peer", "compressed-metadata.pdf", Outcome::Loads, false, "", 30},
    {"peer", "damaged-stream.pdf", Outcome::Loads, false, "", 1},
    {"peer", "deep-pages.pdf", Outcome::Loads, false, "", 1},
    {"peer", "empty-decode-parms.pdf", Outcome::Loads, false, "", 1},
    {"peer", "enc-R2,V1,U=view,O=master.pdf", Outcome::NeedsPassword, true, "view", 0},
    {"peer", "enc-R2,V1.pdf", Outcome::Loads, true, "", 30},
    {"peer", "enc-R3,V2,O=master.pdf", Outcome::Loads, true, "", 30},
    {"peer", "enc-R3,V2,U=view,O=view.pdf", Outcome::NeedsPassword, true, "view", 0},
    {"peer", "enc-XI-R6,V5,O=master.pdf", Outcome::Loads, true, "", 30},
    {"peer", "enc-XI-R6,V5,U=view,O=master.pdf", Outcome::NeedsPassword, true, "view", 0},
    {"peer", "encrypted-40-bit-R3.pdf", Outcome::NeedsPassword, true, "623", 0},
    {"peer", "encrypted-positive-P.pdf", Outcome::Loads, true, "", 1},
    {"peer", "filter-abbreviation.pdf", Outcome::Loads, false, "", 1},
    {"peer", "hybrid-xref.pdf", Outcome::LoadsByRebuild, false, "", 30},
    {"peer", "incremental-1.pdf", Outcome::Loads, false, "", 1},
    {"peer", "incremental-2.pdf", Outcome::Loads, false, "", 1},
    {"peer", "incremental-3.pdf", Outcome::Loads, false, "", 1},
    {"peer", "indirect-filter.pdf", Outcome::Loads, false, "", 2},
    {"peer", "inherited-rotate.pdf", Outcome::Loads, false, "", 1},
    {"peer", "leading-junk.pdf", Outcome::Loads, true, "", 30},
    {"peer", "lin5.pdf", Outcome::Loads, false, "", 30},
    {"peer", "many-nulls.pdf", Outcome::Loads, false, "", 0},
    {"peer", "minimal-linearized.pdf", Outcome::Loads, false, "", 1},
    {"peer", "minimal.pdf", Outcome::Loads, false, "", 1},
    {"peer", "name-pound-images.pdf", Outcome::Loads, false, "", 1},
    {"peer", "newline-before-endstream-nl.pdf", Outcome::Loads, false, "", 3},
    {"peer", "no-space-in-xref.pdf", Outcome::Loads, false, "", 1},
    {"peer", "object-stream.pdf", Outcome::Loads, false, "", 1},
    {"peer", "page-inherit-mediabox.pdf", Outcome::Loads, false, "", 3},
    {"peer", "pages-loop.pdf", Outcome::Loads, false, "", 1},
    {"peer", "png-filters.pdf", Outcome::Loads, false, "", 12},
    {"peer", "recover-xref-stream.pdf", Outcome::Loads, false, "", 1},
    {"peer", "sample-form.pdf", Outcome::Loads, false, "", 1},
    {"peer", "shared-images.pdf", Outcome::Loads, false, "", 10},
    {"peer", "short-O-U.pdf", Outcome::NeedsPassword, true, "19723102477", 0},
    {"peer", "small-images.pdf", Outcome::Loads, false, "", 1},
    {"peer", "stream-line-enders.pdf", Outcome::Loads, false, "", 1},
    {"peer", "tiff-predictor.pdf", Outcome::Loads, false, "", 1},
    {"peer", "unreferenced-objects.pdf", Outcome::Loads, false, "", 1},
    {"peer", "xref-with-short-size.pdf", Outcome::Loads, false, "", 1},
    {"real", "R-intro.pdf", Outcome::Loads, false, "", 113},
    {"real", "bash-gs.pdf", Outcome::Loads, false, "", 87},
    {"real", "cairo-mixed.pdf", Outcome::Loads, false, "", 12},
    {"real", "gnuplot.pdf", Outcome::Loads, false, "", 311},
    {"real", "libtasn1.pdf", Outcome::Loads, false, "", 36},
    {"real", "octave.pdf", Outcome::Loads, false, "", 1158},
    {"real", "quartz-image.pdf", Outcome::Loads, false, "", 1},
    {"real", "scan-jpeg.pdf", Outcome::Loads, false, "", 6},
    {"real", "shared-mime-info-spec.pdf", Outcome::Loads, false, "", 17},
};

// Files the secondary library refuses to load, with the start of the error it raises: it opens
// RC4 encryption only, wants the header at the very start and rebuilds no damaged
// cross-reference data.
struct SecondaryRefusal {
    // Corpus subfolder the file lies in, matched against the path's parent folder name.
    const char* Subfolder;
    // File name with extension, matched exactly and case-sensitively.
    const char* File;
    // Only the leading part of the error message is stored, e.g. "Invalid PDF Header (oops)" for
    // bad1.pdf.
    const char* Error;
};
// Rows follow the order that CorpusFiles gives the peer folder, though the lookup does not depend
// on that order; SecondaryRefusalOf answers nullptr for any file missing here.
constexpr SecondaryRefusal kSecondaryRefusals[] = {
    {"peer", "V4-aes-clearmeta.pdf", "Unsupported encryption (/V 4 /R 4 /Length 128)"},
    {"peer", "V4-aes.pdf", "Unsupported encryption (/V 4 /R 4 /Length 128)"},
    {"peer", "V4.pdf", "Unsupported encryption (/V 4 /R 4 /Length 128)"},
    {"peer", "bad-encryption-length.pdf", "Unsupported encryption (/V 2 /R 3 /Length 40)"},
    {"peer", "bad1.pdf", "Invalid PDF Header (oops)"},
    {"peer", "bad11.pdf", "File is corrupted"},
    {"peer", "bad13.pdf", "'{' is not a valid integer value"},
    {"peer", "bad14.pdf", "Error reading PDF name string (})"},
    {"peer", "bad15.pdf", "Error reading PDF name string (])"},
    {"peer", "bad16.pdf", "Error reading PDF name string (>)"},
    {"peer", "bad18.pdf", "Error reading PDF name string ())"},
    {"peer", "bad19.pdf", "Error reading PDF name string (>)"},
    {"peer", "bad2.pdf", "Invalid PDF File"},
    {"peer", "bad3.pdf", "File is corrupted"},
    {"peer", "bad5.pdf", "'000x000063' is not a valid integer value"},
    {"peer", "bad7.pdf", "Error reading PDF trailer"},
    {"peer", "bad8.pdf", "File is corrupted"},
    {"peer", "c-r5-in.pdf", "Unsupported encryption (/V 5 /R 5 /Length 256)"},
    {"peer", "deep-pages.pdf", "Page tree holds no page"},
    {"peer", "enc-XI-R6,V5,O=master.pdf", "Unsupported encryption (/V 5 /R 6 /Length 256)"},
    {"peer", "enc-XI-R6,V5,U=view,O=master.pdf", "Unsupported encryption (/V 5 /R 6 /Length 256)"},
    {"peer", "encrypted-40-bit-R3.pdf", "Unsupported encryption (/V 1 /R 3 /Length 40)"},
    {"peer", "encrypted-positive-P.pdf", "Unsupported encryption (/V 5 /R 6 /Length 256)"},
    {"peer", "filter-abbreviation.pdf", "Unsupported filter (/Fl)"},
    {"peer", "leading-junk.pdf", "Invalid PDF Header (leading)"},
    {"peer", "no-space-in-xref.pdf", "'ler' is not a valid integer value"},
    {"peer", "recover-xref-stream.pdf", "File is corrupted"},
    {"peer", "short-O-U.pdf", "Unsupported encryption (/V 4 /R 4 /Length 128)"},
};

} // namespace

// The span views the static array, so it stays valid for the whole program and lists the rows in
// table order: every peer file, then every real file.
std::span<const CorpusFileOutcome> CorpusOutcomes() {
    return kOutcomes;
}

const CorpusFileOutcome* CorpusOutcomeOf(const std::filesystem::path& file) {
    // For /any/peer/bad2.pdf this yields subfolder "peer" and name "bad2.pdf", which finds the
    // LoadsByRebuild row; folders above the last one are ignored.
    const std::string subfolder = file.parent_path().filename().string();
    const std::string name = file.filename().string();
    for (const CorpusFileOutcome& row : kOutcomes) {
        // A std::string compared with a const char* compares contents; the first matching row is
        // returned, and the pointer into the static table stays valid for the program's lifetime.
        if (subfolder == row.Subfolder && name == row.File) {
            return &row;
        }
    }
    // A path under another folder name, or a corpus file that has no row, lands here.
    return nullptr;
}

// Rows that need a password or are unreadable give false; an encrypted file that opens without a
// password, such as V4-aes.pdf, gives true, as does a rebuilt one such as bad2.pdf.
bool OpensWithEmptyPassword(const CorpusFileOutcome& outcome) {
    return outcome.Outcome == CorpusOutcome::Loads ||
           outcome.Outcome == CorpusOutcome::LoadsByRebuild;
}

// Encryption excludes a file even when it opens: V4-aes.pdf gives false while hybrid-xref.pdf,
// rebuilt but unencrypted, gives true; NeedsPassword rows are encrypted anyway, and bad1.pdf fails
// the first test.
bool JobRewrites(const CorpusFileOutcome& outcome) {
    return OpensWithEmptyPassword(outcome) && !outcome.Encrypted;
}

const char* SecondaryRefusalOf(const std::filesystem::path& file) {
    // Same key extraction as CorpusOutcomeOf, so both lookups agree on which file a path names.
    const std::string subfolder = file.parent_path().filename().string();
    const std::string name = file.filename().string();
    for (const SecondaryRefusal& refusal : kSecondaryRefusals) {
        if (subfolder == refusal.Subfolder && name == refusal.File) {
            // Returns the stored message start, e.g. "Invalid PDF Header (leading)" for
            // peer/leading-junk.pdf, whose primary row is Loads; the string literal lives for the
            // whole program.
            return refusal.Error;
        }
    }
    // Files such as bad10.pdf, and paths unknown to either table, give nullptr.
    return nullptr;
}

} // namespace testsupport
