/*
 * Turns the command-line words into an Arguments value, then checks SOURCE and OUTPUT on disk to
 * pick single-file or folder mode. ParseArguments walks the words once. Each option goes through a
 * small table of word-to-enum Choices or a count check, and every other word is collected as a
 * positional path. ResolvePaths must run after it, since it reads the Source and Output that
 * parsing filled. Every rejection is a UsageError carrying one line of text, and UsageText holds
 * the text printed for --help.
 */
#include "arguments.h"

#include "platform/files.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace cli {
namespace {

// Pairs the word accepted on the command line with the enum value it selects; Pick scans each
// table in order, so table order is also the order of the names in an error message.
template <typename T> struct Choice {
    std::string_view Name;
    T Value;
};

using app::Algorithm;
using app::Effort;
using app::ExistingPolicy;
using app::Level;

constexpr std::array<Choice<Algorithm>, 5> kAlgorithms = {{{"flate", Algorithm::Flate},
                                                           {"runlength", Algorithm::RunLength},
                                                           {"extreme", Algorithm::Extreme},
                                                           {"ultra", Algorithm::UltraExtreme},
                                                           {"smallest", Algorithm::Smallest}}};
constexpr std::array<Choice<Level>, 4> kLevels = {{{"default", Level::Default},
                                                   {"fastest", Level::Fastest},
                                                   {"maximum", Level::Maximum},
                                                   {"none", Level::None}}};
constexpr std::array<Choice<Effort>, 2> kEfforts = {
    {{"normal", Effort::Normal}, {"max", Effort::Max}}};
constexpr std::array<Choice<ExistingPolicy>, 3> kPolicies = {
    {{"skip", ExistingPolicy::Skip},
     {"overwrite", ExistingPolicy::Overwrite},
     {"ask", ExistingPolicy::Ask}}};

// Returns the value whose name equals `value` exactly (case-sensitive). The accepted names are
// gathered during the same scan, so the list is complete only when nothing matched, the one case
// that uses it: "--effort min" gives 'invalid value "min" for --effort (expected normal|max)'.
template <typename Value, std::size_t N>
Value Pick(const std::array<Choice<Value>, N>& choices, const std::string& option,
           const std::string& value) {
    std::string names;
    for (const auto& choice : choices) {
        if (choice.Name == value) {
            return choice.Value;
        }
        names += (names.empty() ? "" : "|") + std::string(choice.Name);
    }
    throw UsageError("invalid value \"" + value + "\" for " + option + " (expected " + names + ")");
}

// std::from_chars accepts no leading '+' or whitespace, so "+3" and " 3" fail; "3x" parses 3 but
// fails the end check; "0" and "-2" fail the lower bound; a number beyond int's range sets an
// error code.
int PositiveCount(const std::string& option, const std::string& value) {
    int count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count < 1) {
        throw UsageError("invalid value \"" + value + "\" for " + option +
                         " (expected a whole number of at least 1)");
    }
    return count;
}

} // namespace

// Options and paths may interleave, and only the number of paths is checked at the end; a repeated
// option overwrites what an earlier one set, so the last one wins.
Arguments ParseArguments(const std::vector<std::string>& args) {
    Arguments parsed;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty word are too short to be options and count as paths, as does
        // every word after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--level=max" splits into name "--level" and inline value "max"; "--level=" gives an
        // empty inline value rather than none, so value() returns "" instead of taking the next
        // word.
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> inlineValue;
        if (equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
        }
        const auto flag = [&](bool& target) {
            if (inlineValue) {
                throw UsageError("option " + name + " takes no value");
            }
            target = true;
        };
        // Without an inline value the next word is taken whatever it looks like, so "--algorithm
        // --quiet" reads "--quiet" as the algorithm and fails in Pick; ++i stops the loop from
        // seeing that word again.
        const auto value = [&]() -> std::string {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 >= args.size()) {
                throw UsageError("option " + name + " needs a value");
            }
            return args[++i];
        };
        app::JobSettings& settings = parsed.Settings;
        // Only a target for flag(), so "--no-avoid-expansion=x" is rejected like any other flag
        // given a value; it is never read.
        bool noAvoid = false;
        if (name == "--help" || name == "-h") {
            flag(parsed.Help);
        } else if (name == "--version" || name == "-V") {
            flag(parsed.Version);
        } else if (name == "--algorithm") {
            settings.Algorithm = Pick(kAlgorithms, name, value());
        } else if (name == "--effort") {
            settings.Effort = Pick(kEfforts, name, value());
        } else if (name == "--level") {
            app::SelectLevel(settings, Pick(kLevels, name, value()));
        } else if (name == "--no-avoid-expansion") {
            flag(noAvoid);
            settings.AvoidExpansion = false;
        } else if (name == "--existing") {
            settings.ExistingPolicy = Pick(kPolicies, name, value());
        } else if (name == "--suppress-popups") {
            flag(settings.SuppressPopups);
        } else if (name == "--quiet") {
            flag(parsed.Quiet);
        } else if (name == "--explain") {
            flag(parsed.Explain);
        } else if (name == "--report-json") {
            parsed.ReportJson = value();
            // Refused here because an empty ReportJson means no report at all; it comes from
            // "--report-json=" or an empty next word.
            if (parsed.ReportJson.empty()) {
                throw UsageError("option --report-json needs a file name or -");
            }
        } else if (name == "--allow-unsigning") {
            flag(settings.AllowUnsigning);
        } else if (name == "--jobs" || name == "-j") {
            parsed.Jobs = PositiveCount(name, value());
        } else {
            throw UsageError("unknown option " + name);
        }
    }
    // Help and version need no paths, so a command line holding only "--help" is accepted.
    if (parsed.Help || parsed.Version) {
        return parsed;
    }
    // With three or more paths the error names the third, the first one too many.
    if (paths.size() != 2) {
        throw UsageError(paths.size() < 2 ? "SOURCE and OUTPUT are required"
                                          : "too many arguments: " + paths[2]);
    }
    parsed.Source = paths[0];
    parsed.Output = paths[1];
    return parsed;
}

// SOURCE is tested as a folder first, then as a file. OUTPUT only has to not be of the opposite
// kind, so an OUTPUT that does not exist yet is accepted in both modes. OUTPUT loses a trailing
// separator in both modes, SOURCE only in folder mode.
void ResolvePaths(Arguments& arguments) {
    app::JobSettings& settings = arguments.Settings;
    const std::string output = platform::WithoutTrailingSeparator(arguments.Output);
    if (platform::FolderExists(arguments.Source)) {
        if (platform::FileExists(output)) {
            throw UsageError("OUTPUT must be a folder when SOURCE is a folder: " + output);
        }
        settings.SourceMode = app::SourceMode::Folder;
        settings.SourceFolder = platform::WithoutTrailingSeparator(arguments.Source);
        settings.OutputLocation = output;
    } else if (platform::FileExists(arguments.Source)) {
        if (platform::FolderExists(output)) {
            throw UsageError("OUTPUT must be a file when SOURCE is a file: " + output);
        }
        settings.SourceMode = app::SourceMode::File;
        settings.SourceFile = arguments.Source;
        settings.OutputLocation = output;
    } else {
        throw UsageError("source not found: " + arguments.Source);
    }
}

// A raw string literal, so quotes and line breaks print exactly as written.
std::string UsageText() {
    return R"(Usage: uzeredidiz-cli [OPTIONS] SOURCE OUTPUT

Makes PDF files smaller without losing anything; a result is never larger than its source
unless --no-avoid-expansion allows it on the flate and runlength paths.

  SOURCE a PDF file:  OUTPUT is the output file.
  SOURCE a folder:    every *.pdf file below it (any letter case) is compressed into the
                      folder OUTPUT, created when missing.

Options:
  --algorithm flate|runlength|extreme|ultra|smallest
                      pipeline for a single file (default extreme); every file of a folder
                      runs extreme, or smallest when it is chosen
                      smallest writes the file anew in its most compact form (object
                      streams, a cross-reference stream, equal objects merged, every stream
                      in its smallest exact encoding) and keeps it only when it is smaller
                      and every object reads back equal to the source's; its output needs a
                      reader of PDF 1.5 or later
  --effort normal|max smallest's stream compression: normal (default) the strongest deflate
                      level; max also tries Zopfli on every stream (slower, a little smaller)
  --level default|fastest|maximum|none        flate/runlength level (default maximum);
                      none also implies --no-avoid-expansion
  --no-avoid-expansion                        keep a flate/runlength result even when larger
  --existing skip|overwrite|ask               an existing output file (default overwrite)
  --suppress-popups   never ask: --existing ask then overwrites
  --allow-unsigning   compress signed files too, which breaks their signatures (a warning
                      on standard error names each one); without it a signed file is copied
                      unchanged
  --quiet             no progress display on standard error
  -j, --jobs N        files compressed at once in a folder job (default: one per core);
                      report lines keep the folder's order, results are the same as with 1;
                      smallest shares the cores among the files in work
  --report-json FILE  one JSON object per file (JSON Lines) into FILE; "-" writes them to
                      standard output in place of the report lines
  --explain           under each report line, on standard error, why the file came out so
  -V, --version       the program's version and the versions of the libraries it runs with
  -h, --help          this text

Standard output gets one report line per file, then "Completed.". Ctrl-C or SIGTERM stops
after the file in work and ends with "Stopped after N of M files."; a second one gives up
the file in work at once, removing its temporary files. Errors go to standard error, one
line each, naming the file and the cause.

Every save but smallest's writes the current time as the modification date;
SOURCE_DATE_EPOCH (seconds since 1970) pins it, so that two runs give the same bytes.

Each --report-json object holds source, destination, source_bytes, output_bytes, algorithm,
candidates (name: bytes, in the order tried), refused (name: the difference the read-back
check found in a candidate it turned down), winner (a candidate's name, "source kept" or
null) and reason (null, "encrypted", "signed: left unchanged", "not a readable PDF",
"skipped: exists" or "failed: MESSAGE").

A file that claims PDF/A or PDF/X keeps its claim true: a candidate that would drop the claim,
raise the header version above what the standard allows, or add object streams or a
cross-reference stream where the standard forbids them is refused, and --explain names why.

Exit status:
  0    every file done
  1    a file failed (standard error names it); the other files are done
  2    bad arguments, a missing source or a library that is not available
  130  stopped by Ctrl-C or SIGTERM before every file was done
)";
}

} // namespace cli
