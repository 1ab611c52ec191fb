// A command-line driver of the compact writer for the corpus runner: one file in, one file
// out, so that the runner can time it as a whole process (wall time and peak memory) beside
// other tools. Steps can be switched off to measure what each one gives.
//
//   pdfcore_smallest_bench SOURCE OUTPUT [--effort normal|max] [--threads N]
//                          [--without objstm,merge,recompress,predictors,content]
//                          [--verify]
//
// Prints one line: the status, the output size, the objects written, merged and recoded, and
// the content streams rewritten. With --verify the output is also read back and compared with
// the source (content token by token), as the job does before it keeps a candidate. Exit status 0
// when written (and, with --verify, the same), 1 when not written or different, 2 on a usage error.

#include "pdfcore/optimize.h"
#include "pdfcore/verify.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pdfcore_smallest_bench SOURCE OUTPUT [--effort normal|max] "
                         "[--threads N] [--without objstm,merge,recompress,predictors,content] "
                         "[--verify]\n");
    return 2;
}

// Switches off each step named in the comma-separated list; false on an unknown name.
bool SwitchOff(std::string_view list, pdfcore::TOptimizeOptions& options) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view step = list.substr(0, comma);
        if (step == "objstm") {
            options.UseObjectStreams = false;
        } else if (step == "merge") {
            options.MergeDuplicates = false;
        } else if (step == "recompress") {
            options.RecompressStreams = false;
        } else if (step == "predictors") {
            options.ChoosePredictors = false;
        } else if (step == "content") {
            options.CompactContent = false;
        } else if (!step.empty()) {
            return false;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
}

const char* StatusName(pdfcore::TOptimizeStatus status) {
    switch (status) {
    case pdfcore::TOptimizeStatus::Written:
        return "written";
    case pdfcore::TOptimizeStatus::NotReadable:
        return "not-readable";
    case pdfcore::TOptimizeStatus::Encrypted:
        return "encrypted";
    case pdfcore::TOptimizeStatus::Failed:
        return "failed";
    }
    return "unknown";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string source = argv[1];
    const std::string output = argv[2];
    pdfcore::TOptimizeOptions options;
    bool verify = false;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--effort" && hasValue) {
            const std::string_view effort = argv[++i];
            if (effort != "normal" && effort != "max") {
                return Usage();
            }
            options.Effort =
                effort == "max" ? pdfcore::TOptimizeEffort::Max : pdfcore::TOptimizeEffort::Normal;
        } else if (arg == "--threads" && hasValue) {
            options.Threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--without" && hasValue) {
            if (!SwitchOff(argv[++i], options)) {
                return Usage();
            }
        } else if (arg == "--verify") {
            verify = true;
        } else {
            return Usage();
        }
    }

    const pdfcore::TOptimizeResult result = pdfcore::OptimizeFile(source, output, options);
    std::printf("%s size=%lld objects=%lld merged=%lld recoded=%lld content=%lld",
                StatusName(result.Status), static_cast<long long>(result.OutputSize),
                static_cast<long long>(result.ObjectsWritten),
                static_cast<long long>(result.ObjectsMerged),
                static_cast<long long>(result.StreamsRecoded),
                static_cast<long long>(result.ContentStreamsCompacted));
    if (result.Status != pdfcore::TOptimizeStatus::Written) {
        std::printf(" (%s)\n", result.Message.c_str());
        return 1;
    }
    if (verify) {
        const pdfcore::VerifyResult same = pdfcore::VerifyCandidate(
            source, output, pdfcore::VerifyScope::Everything, "", pdfcore::VerifyContent::Tokens);
        if (!same.Same) {
            std::printf(" DIFFERENT: %s\n", same.Difference.c_str());
            return 1;
        }
        std::printf(" verified");
    }
    std::printf("\n");
    return 0;
}
