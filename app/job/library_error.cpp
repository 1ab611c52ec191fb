/*
 * Names the class of a caught error, without namespaces, and decides from that name whether the
 * error hook takes the error.
 */
#include "app/job/library_error.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

namespace app {
namespace {

std::string WithoutNamespaces(std::string name) {
    // Keeps what follows the last "::", so app::LibraryError becomes LibraryError.
    const std::size_t last = name.rfind("::");
    return last == std::string::npos ? name : name.substr(last + 2);
}

std::string Demangled(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // When demangling fails, the raw type name is used.
    return WithoutNamespaces(status == 0 && name ? std::string(name.get()) : type.name());
}

} // namespace

LibraryError::LibraryError(std::string className, const std::string& message)
    : std::runtime_error(message), m_className(std::move(className)) {}

std::string TypeNameOf(const std::exception& error) {
    return Demangled(typeid(error));
}

std::string ErrorClassName(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    // A library error's own class name comes first, and memory exhaustion is named EOutOfMemory.
    // Any other thrown value is named by its type.
    try {
        std::rethrow_exception(error);
    } catch (const LibraryError& libraryError) {
        return libraryError.ClassName();
    } catch (const std::bad_alloc&) {
        return "EOutOfMemory";
    } catch (const std::exception& other) {
        return TypeNameOf(other);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type != nullptr ? Demangled(*type) : std::string();
    }
}

bool ErrorHookSelects(std::string_view className) {
    // A case-insensitive substring test over ASCII letters: EOutOfMemory matches memory and outof,
    // EAccessViolation matches violation, and EFileError matches nothing.
    std::string lower(className);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    constexpr std::array<std::string_view, 4> kParts = {"violation", "compression", "memory",
                                                        "outof"};
    for (const std::string_view part : kParts) {
        if (lower.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace app
