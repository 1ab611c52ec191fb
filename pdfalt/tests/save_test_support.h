#pragma once

// Small helpers shared by the writer's tests: values parsed from PDF text, an encryptor with
// chosen passwords.

#include <memory>
#include <string>

#include "crypt.h"
#include "objects.h"
#include "stream_reader.h"

namespace pdfalt::testing {

// The tag every parsed reference and indirect object carries.
inline constexpr std::uint32_t kTestTag = 7;

// One value parsed from PDF text by the library's reader.
inline std::unique_ptr<TkvPDFObject> ParseValue(const std::string& text) {
    TkvPDFStreamReader reader(text + " ", kTestTag);
    return reader.ParseObject();
}

inline std::unique_ptr<TkvPDFDictObject> ParseDict(const std::string& text) {
    auto value = ParseValue(text);
    if (As<TkvPDFDictObject>(value.get()) == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<TkvPDFDictObject>(static_cast<TkvPDFDictObject*>(value.release()));
}

inline TkvPDFEncryptionSettings
EncryptionSettings(TkvPDFEncryptionLevel level, const std::string& owner, const std::string& user) {
    TkvPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(level);
    settings.SetOwnerPassword(owner);
    settings.SetUserPassword(user);
    return settings;
}

} // namespace pdfalt::testing
