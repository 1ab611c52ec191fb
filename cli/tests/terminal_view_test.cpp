/*
 * Drives cli::TerminalView over string streams to check where its text goes. Report lines and the
 * final status go to standard output. The progress bar goes to standard error and is cleared
 * before each report line. Overwrite questions are asked on standard error and answered one input
 * line at a time.
 */
#include "terminal_view.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

TEST(TerminalView, ReportOnStandardOutputAndQuietProgress) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    cli::TerminalView view(in, out, err, /*showProgress=*/false, /*folderMode=*/true);
    view.SetStatusText("Compression in progress ...");
    view.SetOverallPosition(33);
    view.AddReportLine("a.pdf 100==>50 bytes [50.00%]");
    view.SetStatusText("Completed.");
    view.JobCompleted();
    // With progress off, the overall position and the first status leave no trace; only the report
    // line and the last status appear.
    EXPECT_EQ(out.str(), "a.pdf 100==>50 bytes [50.00%]\nCompleted.\n");
    EXPECT_EQ(err.str(), "");
}

TEST(TerminalView, ProgressLineIsClearedBeforeReportLines) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    cli::TerminalView view(in, out, err, /*showProgress=*/true, /*folderMode=*/false);
    view.SetFilePosition(50);
    // Fifty percent fills ten of the twenty cells.
    EXPECT_EQ(err.str(), "\r\033[K[##########..........] 50%");
    view.AddReportLine("x.pdf 1==>1 bytes [0.00%]");
    EXPECT_EQ(out.str(), "x.pdf 1==>1 bytes [0.00%]\n");
    // The clear written before the report line is followed by the redraw's own clear, and then the
    // bar again.
    EXPECT_NE(err.str().find("50%\r\033[K\r\033[K[#####"), std::string::npos) << err.str();
}

TEST(TerminalView, OverwriteQuestionReadsAnAnswerPerLine) {
    std::istringstream in("y\nno\n\nyes\n");
    std::ostringstream out;
    std::ostringstream err;
    cli::TerminalView view(in, out, err, false, false);
    // Only y and yes count as yes; no, an empty line and the end of input all give false.
    const bool expected[] = {true, false, false, true, false}; // the last one meets the end
    for (const bool answer : expected) {
        EXPECT_EQ(view.AskOverwrite("Overwite Confirmation", "Destination file \"o.pdf\" ..."),
                  answer);
    }
    EXPECT_EQ(err.str().rfind("Overwite Confirmation: Destination file \"o.pdf\" ... [y/N] ", 0),
              0u);
    EXPECT_EQ(out.str(), "");
}

} // namespace
