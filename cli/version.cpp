#include "version.h"

#include <cstring>
#include <libxml/parser.h>
#include <link.h>
#include <openssl/crypto.h>
#include <zlib.h>

#if __has_include(<libdeflate.h>)
#include <libdeflate.h>
#endif
#ifdef UZ_HAVE_QT
#include <QtGlobal>
#endif

namespace cli {
namespace {

// libxml2 reports its version as digits, 20914 for 2.9.14.
std::string DottedLibxmlVersion(const char* digits) {
    const long number = std::strtol(digits, nullptr, 10);
    return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
           std::to_string(number % 100);
}

// libdeflate has no version call: it counts as present when its shared object is loaded,
// which is the case exactly when a library of ours links it.
bool SharedObjectLoaded(const char* namePart) {
    struct Search {
        const char* Part;
        bool Found;
    } search{namePart, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->Part) != nullptr) {
                s->Found = true;
            }
            return s->Found ? 1 : 0;
        },
        &search);
    return search.Found;
}

} // namespace

std::string VersionText() {
    std::string text = std::string("uzeredidiz-cli ") + UZ_VERSION + "\n";
    text += std::string("zlib ") + zlibVersion() + "\n";
#ifdef LIBDEFLATE_VERSION_STRING
    if (SharedObjectLoaded("/libdeflate.so")) {
        text += std::string("libdeflate ") + LIBDEFLATE_VERSION_STRING + "\n";
    }
#endif
    text += std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING) + "\n";
    text += "libxml2 " + DottedLibxmlVersion(xmlParserVersion) + "\n";
#ifdef UZ_HAVE_QT
    text += std::string("Qt ") + qVersion() + "\n";
#endif
    return text;
}

} // namespace cli
