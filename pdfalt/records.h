#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "objects.h"

namespace pdfalt {

// One in-use entry of a classic cross-reference table.
struct TkvXRefItem {
    std::int32_t Offset = 0; // byte offset of the object header
    std::int32_t Generation = 0;
    char EntryType = 'n'; // 'n' or 'f'
    std::int32_t ObjectNumber = 0;
};

// One entry of a cross-reference stream.
struct TkvXRefStmItem {
    std::int32_t EntryType = 0; // 0 free, 1 in use at an offset, 2 compressed
    std::int32_t Field2 = 0;    // offset (type 1) or number of the containing object stream
    std::int32_t Field3 = 0;    // generation (type 1) or index within the object stream
};

// What the document keeps of the trailer (or of a cross-reference stream's dictionary).
struct TkvPDFTrailer {
    std::int32_t RootNumber = -1;                  // object number of the catalog; -1 until known
    std::unique_ptr<TkvPDFObject> Encrypt;         // the /Encrypt value (dictionary or reference)
    std::unique_ptr<TkvPDFIndirectReference> Info; // the /Info reference, or nullptr
    // The /ID value: an array, or a reference to one until the loader resolves it.
    std::unique_ptr<TkvPDFObject> ID;
};

// Viewer preferences of the catalog, over one owned dictionary.
class TkvPDFViewerPreferences {
public:
    explicit TkvPDFViewerPreferences(std::unique_ptr<TkvPDFDictObject> dict = nullptr);

    // True only when the entry is a boolean whose value is 1. Setting true stores a boolean
    // entry; setting false removes the key.
    bool HideToolbar() const { return Flag("/HideToolbar"); }
    bool HideMenubar() const { return Flag("/HideMenubar"); }
    bool HideWindowUI() const { return Flag("/HideWindowUI"); }
    bool FitWindow() const { return Flag("/FitWindow"); }
    bool CenterWindow() const { return Flag("/CenterWindow"); }
    bool DisplayDocTitle() const { return Flag("/DisplayDocTitle"); }
    void SetHideToolbar(bool value) { SetFlag("/HideToolbar", value); }
    void SetHideMenubar(bool value) { SetFlag("/HideMenubar", value); }
    void SetHideWindowUI(bool value) { SetFlag("/HideWindowUI", value); }
    void SetFitWindow(bool value) { SetFlag("/FitWindow", value); }
    void SetCenterWindow(bool value) { SetFlag("/CenterWindow", value); }
    void SetDisplayDocTitle(bool value) { SetFlag("/DisplayDocTitle", value); }

    // "<<\r\n", then for each known entry present (in a fixed order) the key, a blank, the
    // value text and "\r\n", then every other entry the same way in the order it was read,
    // then ">>"; empty when there is no entry. `valueText` turns a value into PDF text (the
    // writer's serialiser).
    std::string ToText(const std::function<std::string(const TkvPDFObject&)>& valueText) const;

    TkvPDFDictObject& Dict() { return *m_dict; }
    const TkvPDFDictObject& Dict() const { return *m_dict; }

private:
    bool Flag(std::string_view key) const;
    void SetFlag(std::string_view key, bool value);

    std::unique_ptr<TkvPDFDictObject> m_dict;
};

// The catalog entries the document keeps, each owned or nullptr.
struct TkvPDFCatalog {
    std::unique_ptr<TkvPDFViewerPreferences> ViewerPreferences;
    std::unique_ptr<TkvPDFObject> Names;
    std::unique_ptr<TkvPDFObject> Outlines;
    std::unique_ptr<TkvPDFObject> OpenAction;
    std::unique_ptr<TkvPDFObject> AcroForm;
    std::unique_ptr<TkvPDFObject> Metadata;
    std::unique_ptr<TkvPDFObject> AA;
    // Every other catalog entry (page labels, structure tree, output intents, language, ...),
    // in the order the source has them; written after the entries above.
    TkvPDFDictObject Others;
};

// The document information record.
class TkvPDFInfo {
public:
    // Set by the document while it encrypts its output: encrypts the bytes of a text entry in
    // place with the key of the information dictionary's object. Empty: no encryption.
    using TEncryptHook = std::function<void(std::string& bytes)>;

    // The dictionary, never nullptr. Setting it frees the previous one.
    TkvPDFDictObject& Dict() { return *m_dict; }
    const TkvPDFDictObject& Dict() const { return *m_dict; }
    void SetDict(std::unique_ptr<TkvPDFDictObject> dict);
    bool IsEmpty() const { return m_dict->Count() == 0; }

    // Text setters keep the wide value and store the entry pre-encoded as a finished literal:
    // FE FF and the text as UTF-16 big-endian, encrypted through the hook when set, escaped
    // and wrapped in "(" ... ")". The written entry is that text verbatim.
    void SetProducer(std::u16string_view text) { SetText("/Producer", text); }
    void SetTitle(std::u16string_view text) { SetText("/Title", text); }
    void SetSubject(std::u16string_view text) { SetText("/Subject", text); }
    void SetAuthor(std::u16string_view text) { SetText("/Author", text); }
    void SetKeywords(std::u16string_view text) { SetText("/Keywords", text); }
    void SetCreator(std::u16string_view text) { SetText("/Creator", text); }
    // The wide value last given to a setter for `key` ("/Producer"), empty when none.
    std::u16string TextOf(std::string_view key) const;

    // The raw "/CreationDate" string content (a hexadecimal one decoded), or empty.
    std::string GetCreationDate() const;

    TEncryptHook EncryptHook;

private:
    void SetText(std::string_view key, std::u16string_view text);

    std::unique_ptr<TkvPDFDictObject> m_dict = std::make_unique<TkvPDFDictObject>();
    std::vector<std::pair<std::string, std::u16string>> m_texts;
};

} // namespace pdfalt
