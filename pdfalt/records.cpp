/*
 * Keeps two catalog-side records over owned dictionaries: viewer preferences and document
 * information. Viewer-preference flags read and write boolean entries, and ToText prints the
 * dictionary through a caller-supplied value serialiser. Info text setters store each value as an
 * already-finished literal in a name object. They also record the wide text in a side list, which
 * TextOf reads instead of the dictionary. An encryption hook, when set before a setter runs,
 * applies to the stored bytes.
 */
#include "records.h"

#include <algorithm>
#include <array>

namespace pdfalt {

// A null dictionary becomes an empty one, so Flag, SetFlag and ToText can dereference m_dict
// unchecked.
TkvPDFViewerPreferences::TkvPDFViewerPreferences(std::unique_ptr<TkvPDFDictObject> dict)
    : m_dict(dict ? std::move(dict) : std::make_unique<TkvPDFDictObject>()) {}

bool TkvPDFViewerPreferences::Flag(std::string_view key) const {
    const auto* value = As<TkvPDFBooleanObject>(m_dict->Find(key));
    // An integer 1 or a boolean stored with any value other than 1 reads as false.
    return value != nullptr && value->Value == 1;
}

void TkvPDFViewerPreferences::SetFlag(std::string_view key, bool value) {
    if (value) {
        m_dict->SetBoolean(key, true);
    } else {
        // False is stored as absence, so ToText leaves the key out.
        m_dict->Delete(key);
    }
}

std::string TkvPDFViewerPreferences::ToText(
    const std::function<std::string(const TkvPDFObject&)>& valueText) const {
    static constexpr std::array<std::string_view, 12> kKeys = {"/HideToolbar",
                                                               "/HideMenubar",
                                                               "/HideWindowUI",
                                                               "/FitWindow",
                                                               "/CenterWindow",
                                                               "/DisplayDocTitle",
                                                               "/NonFullScreenPageMode",
                                                               "/Direction",
                                                               "/ViewArea",
                                                               "/ViewClip",
                                                               "/PrintArea",
                                                               "/PrintClip"};
    std::string lines;
    const auto addLine = [&](std::string_view key, const TkvPDFObject& value) {
        lines.append(key);
        lines += ' ';
        lines += valueText(value);
        lines += "\r\n";
    };
    // Find returns only the first pair, so a duplicated known key is printed once.
    for (const std::string_view key : kKeys) {
        if (const TkvPDFObject* value = m_dict->Find(key)) {
            addLine(key, *value);
        }
    }
    for (std::size_t i = 0; i < m_dict->Keys.size(); ++i) {
        const std::string& key = m_dict->Keys[i]->Name;
        // Known keys are skipped here because the first pass printed them; pairs with a null value
        // are never printed.
        if (m_dict->Values[i] && std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
            addLine(key, *m_dict->Values[i]);
        }
    }
    // A dictionary with no printable pair yields "" rather than "<<\r\n>>".
    return lines.empty() ? std::string() : "<<\r\n" + lines + ">>";
}

void TkvPDFInfo::SetDict(std::unique_ptr<TkvPDFDictObject> dict) {
    m_dict = dict ? std::move(dict) : std::make_unique<TkvPDFDictObject>();
}

void TkvPDFInfo::SetText(std::string_view key, std::u16string_view text) {
    // Example: u"A" gives the bytes FE FF 00 41.
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    // Encryption runs before escaping, so the escapes cover the ciphertext bytes actually written.
    if (EncryptHook) {
        EncryptHook(bytes);
    }
    // A name object is written verbatim by the writer, which is what a finished literal
    // needs: it must be neither escaped nor encrypted a second time. TAB bytes stay as they
    // are: in UTF-16 they are halves of characters.
    m_dict->SetObject(key,
                      std::make_unique<TkvPDFNameObject>("(" + EscapeLiteral(bytes, false) + ")"));
    // Values loaded through SetDict never reach this list, so TextOf returns only what a setter
    // gave.
    for (auto& entry : m_texts) {
        if (entry.first == key) {
            entry.second = std::u16string(text);
            return;
        }
    }
    m_texts.emplace_back(std::string(key), std::u16string(text));
}

std::u16string TkvPDFInfo::TextOf(std::string_view key) const {
    for (const auto& entry : m_texts) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return {};
}

std::string TkvPDFInfo::GetCreationDate() const {
    const auto* date = As<TkvPDFStringObject>(m_dict->Find("/CreationDate"));
    if (date == nullptr) {
        return {};
    }
    // A literal is returned with its escapes as written; only the delimiters are removed.
    return date->IsHex ? HexToBytes(date->Content()) : date->Content();
}

} // namespace pdfalt
