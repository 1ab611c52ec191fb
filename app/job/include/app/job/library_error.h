#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace app {

// A failure a PDF library raised, as the job sees it: the library's error class name (such as
// "EZDecompressionError") and its message. The adapters translate every exception of a
// library into this type, so nothing outside them depends on a library's own error classes.
class LibraryError : public std::runtime_error {
public:
    LibraryError(std::string className, const std::string& message);
    const std::string& ClassName() const { return m_className; }

private:
    std::string m_className;
};

// The class name of an error, without namespaces: a LibraryError's ClassName, "EOutOfMemory"
// for std::bad_alloc (the program's out-of-memory error), otherwise the name of the thrown
// type ("runtime_error"). Empty for a null pointer.
std::string ErrorClassName(const std::exception_ptr& error);

// The name of an object's dynamic type without namespaces, for the adapters' translation.
std::string TypeNameOf(const std::exception& error);

// The error hook's rule on a class name: true when, in lower case, it contains "violation",
// "compression", "memory" or "outof" (access violations, running out of memory, the Flate
// stream errors, a decode that would pass its memory limit).
bool ErrorHookSelects(std::string_view className);

} // namespace app
