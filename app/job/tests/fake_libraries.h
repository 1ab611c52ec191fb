#pragma once

// Fakes of the two libraries for the tests of the job and of the wizard. A fake "PDF" is any
// text: the primary fake's compression and the secondary fake's saves are functions of the
// text, so a test chooses every candidate's size and content. Faults are keyed by the start of
// a file name ("pdfc" matches "pdfc5000.pdf"); the primary fake also reads markers in the text.

#include "app/job/job_view.h"
#include "app/job/libraries.h"
#include "app/job/library_error.h"
#include "testsupport/corpus.h"

#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakes {

enum class Fault {
    None,
    ReturnZero,       // a partial file is written, then the call answers failure
    Throw,            // a partial file is written, then std::runtime_error
    ThrowDecompress,  // the secondary library's EZDecompressionError, as its adapter gives it
    ThrowOutOfMemory, // std::bad_alloc
};

inline std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

inline Fault FaultFor(const std::map<std::string, Fault>& faults, const std::string& path) {
    const std::string name = NameOf(path);
    for (const auto& [prefix, fault] : faults) {
        if (name.rfind(prefix, 0) == 0) {
            return fault;
        }
    }
    return Fault::None;
}

// Applies a fault; true when the call must answer failure.
inline bool Strike(Fault fault, const std::string& partialPath) {
    if (fault != Fault::None && !partialPath.empty()) {
        testsupport::WriteFileBytes(partialPath, "x"); // a tiny partial file that must not win
    }
    switch (fault) {
    case Fault::None:
        return false;
    case Fault::ReturnZero:
        return true;
    case Fault::Throw:
        throw std::runtime_error("fake failure");
    case Fault::ThrowDecompress:
        throw app::LibraryError("EZDecompressionError", "fake inflate failure");
    case Fault::ThrowOutOfMemory:
        throw std::bad_alloc();
    }
    return false;
}

// The primary fake's compression unless a test sets its own: the first half of the text.
inline std::string FirstHalf(const std::string& text) {
    return text.substr(0, text.size() / 2);
}

// Records every call it receives, in order: "load <name>" (" with password" when one is
// given), "compress content", "option A <value>", "option B <value>", "save <name>",
// "compact <source> to <output>" and "verify <candidate> against <source>", names without
// their folders.
class FakePrimary final : public app::PrimaryLibrary {
public:
    // Markers anywhere in a file's text. They are PDF comments, so the body of a real PDF file
    // can carry them. A file with kEncrypted loads as encrypted (EncryptionState 1); kLocked
    // fails to load as a rejected password (404), kBroken as an unreadable file (401); kThrow
    // makes the load raise std::bad_alloc; ReadClaims finds a signature in a file with kSigned.
    static constexpr const char* kEncrypted = "%ENCRYPTED";
    static constexpr const char* kLocked = "%LOCKED";
    static constexpr const char* kBroken = "%BROKEN";
    static constexpr const char* kThrow = "%THROW";
    static constexpr const char* kSigned = "%SIGNED";

    static bool Carries(const std::string& text, const char* marker) {
        return text.find(marker) != std::string::npos;
    }

    std::function<std::string(const std::string&)> Compress = FirstHalf;
    // The compact writer's output for a source text.
    std::function<std::string(const std::string&)> Compact = [](const std::string& text) {
        return text.substr(0, text.size() / 3);
    };
    std::map<std::string, Fault> LoadFaults;
    std::map<std::string, Fault> SaveFaults;
    // Candidates (by the start of their file name) that the read-back check refuses, with the
    // difference it names; every other candidate reads back as its source.
    std::map<std::string, std::string> Refusals;
    std::vector<std::string> Calls;
    int OpenDocuments = 0;

    int LoadFromFile(const std::string& path, const std::string& password) override {
        Calls.push_back("load " + NameOf(path) + (password.empty() ? "" : " with password"));
        if (Strike(FaultFor(LoadFaults, path), {})) {
            m_lastError = 401;
            return 0;
        }
        if (!std::filesystem::exists(path)) {
            return 0; // could not open: the last error stays as it was
        }
        const std::string text = testsupport::ReadFileBytes(path);
        if (Carries(text, kThrow)) {
            throw std::bad_alloc();
        }
        m_lastError = 0;
        if (Carries(text, kLocked)) {
            m_lastError = 404;
            return 0;
        }
        if (Carries(text, kBroken)) {
            m_lastError = 401;
            return 0;
        }
        m_selected = text;
        m_encryption = Carries(text, kEncrypted) ? 1 : 0;
        ++OpenDocuments;
        m_loaded = true;
        return 1;
    }
    int LastErrorCode() const override { return m_lastError; }
    int EncryptionState() const override { return m_encryption; }
    int CompressContent() override {
        Calls.push_back("compress content");
        m_selected = Compress(m_selected);
        return 1;
    }
    int SetOptionA(int value) override {
        Calls.push_back("option A " + std::to_string(value));
        return value == 1 ? 1 : 0;
    }
    int SetOptionB(int value) override {
        Calls.push_back("option B " + std::to_string(value));
        return value == 1 ? 1 : 0;
    }
    int SaveToFile(const std::string& path) override {
        Calls.push_back("save " + NameOf(path));
        if (Strike(FaultFor(SaveFaults, path), path)) {
            return 0;
        }
        return testsupport::WriteFileBytes(path, m_selected) ? 1 : 0;
    }
    // Writes Compact of the source's text; faults are keyed by the output's name, like saves.
    int WriteCompact(const std::string& source, const std::string& output, app::Effort effort,
                     bool classicTable) override {
        Calls.push_back("compact " + NameOf(source) + " to " + NameOf(output) +
                        (effort == app::Effort::Max ? " with max effort" : "") +
                        (classicTable ? " with a classic table" : ""));
        if (Strike(FaultFor(SaveFaults, output), output)) {
            return 0;
        }
        const std::string text = testsupport::ReadFileBytes(source);
        return testsupport::WriteFileBytes(output, Compact(text)) ? 1 : 0;
    }
    void ReleaseDocument() override {
        if (m_loaded) {
            m_loaded = false;
            --OpenDocuments;
        }
    }
    app::ReadBackResult VerifyCandidate(const std::string& source, const std::string& candidate,
                                        app::ReadBackScope scope) override {
        Calls.push_back("verify " + NameOf(candidate) + " against " + NameOf(source) +
                        (scope == app::ReadBackScope::Pages ? "" : " with every object"));
        const std::string name = NameOf(candidate);
        for (const auto& [prefix, difference] : Refusals) {
            if (name.rfind(prefix, 0) == 0) {
                return {false, difference};
            }
        }
        return {true, {}};
    }
    // Files (by the start of their name) and the claims they read as; any other file that
    // exists claims no standard and is signed when its text carries kSigned.
    std::map<std::string, app::DocumentClaims> Claims;

    app::DocumentClaims ReadClaims(const std::string& path) override {
        const std::string name = NameOf(path);
        for (const auto& [prefix, claims] : Claims) {
            if (name.rfind(prefix, 0) == 0) {
                return claims;
            }
        }
        app::DocumentClaims claims;
        if (!std::filesystem::exists(path)) {
            return claims;
        }
        claims.Readable = true;
        claims.Signed = Carries(testsupport::ReadFileBytes(path), kSigned);
        claims.SignedBy = claims.Signed ? "a fake signature" : "";
        return claims;
    }

private:
    std::string m_selected = "initial empty document";
    int m_lastError = 0;
    int m_encryption = 0;
    bool m_loaded = false;
};

struct SaveState {
    bool Decode = false;
    bool Compressed = false;
    int Method = 0;
    int Level = 0;
};

class FakeSecondary final : public app::SecondaryDocument {
public:
    // Default sizes for a source of n bytes: decoded save 2n, recompressed save 0.7n.
    std::function<std::string(const std::string&, const SaveState&)> Save =
        [](const std::string& text, const SaveState& state) {
            if (state.Compressed) {
                return std::string(text.size() * 7 / 10, 'A');
            }
            return std::string(text.size() * 2, 'D');
        };
    std::map<std::string, Fault> LoadFaults;
    std::map<std::string, Fault> SaveFaults;
    std::vector<std::string> Calls;

    bool LoadFromFile(const std::string& path) override {
        Calls.push_back("load " + NameOf(path));
        m_state = {};
        Strike(FaultFor(LoadFaults, path), {});
        if (!std::filesystem::exists(path)) {
            throw std::runtime_error(path + " File Not Found");
        }
        m_text = testsupport::ReadFileBytes(path);
        return true;
    }
    void EnableFilterDecoding() override {
        Calls.push_back("decode");
        m_state.Decode = true;
    }
    void SetCompression(int method, int level) override {
        Calls.push_back("compression " + std::to_string(method) + " " + std::to_string(level));
        m_state.Compressed = true;
        m_state.Method = method;
        m_state.Level = level;
    }
    void SaveToFile(const std::string& path, int formFlagMode) override {
        Calls.push_back("save " + NameOf(path) + " mode " + std::to_string(formFlagMode));
        Strike(FaultFor(SaveFaults, path), path);
        testsupport::WriteFileBytes(path, Save(m_text, m_state));
    }

private:
    std::string m_text;
    SaveState m_state;
};

// Records what the engine shows; answers the overwrite question from a list.
class RecordingView final : public app::JobView {
public:
    std::vector<std::string> Statuses;
    std::vector<std::string> BatchTexts;
    std::vector<int> OverallPositions;
    std::vector<int> FilePositions;
    std::vector<std::string> Reports;
    std::vector<app::FileOutcome> Outcomes;
    std::vector<std::string> Questions;
    std::vector<bool> Answers; // taken in order; "No" when exhausted
    std::function<void()> OnYield;
    bool BatchVisible = false;
    bool Completed = false;

    void SetStatusText(const std::string& text) override { Statuses.push_back(text); }
    void SetBatchText(const std::string& text) override { BatchTexts.push_back(text); }
    void SetBatchVisible(bool visible) override { BatchVisible = visible; }
    void SetOverallPosition(int position) override { OverallPositions.push_back(position); }
    void SetFilePosition(int position) override { FilePositions.push_back(position); }
    void AddReportLine(const std::string& line) override { Reports.push_back(line); }
    void FileFinished(const app::FileOutcome& outcome) override { Outcomes.push_back(outcome); }
    void Yield() override {
        if (OnYield) {
            OnYield();
        }
    }
    bool AskOverwrite(const std::string& caption, const std::string& text) override {
        Questions.push_back(caption + ": " + text);
        const bool answer = Questions.size() <= Answers.size() && Answers[Questions.size() - 1];
        return answer;
    }
    void JobCompleted() override { Completed = true; }
    void JobStopped(int done, int count) override {
        StoppedAfter = done;
        StoppedOf = count;
    }
    int StoppedAfter = -1;
    int StoppedOf = -1;
};

} // namespace fakes
