#pragma once

#include <cstdint>
#include <string>

namespace app {

// The single-instance record shared by every running copy of the program started from the
// same executable: 8 bytes, the window token of the copy that registered last (offset 0) and
// the signed count of running copies (offset 4).
//
// It lives in a POSIX shared-memory object. Every copy that has the block open holds a shared
// flock() on it; the kernel drops that lock when a copy ends, even by a crash. A copy that
// opens the block while nobody holds it treats it as new and starts from a zeroed record, so
// a block left behind by crashed copies is rebuilt rather than trusted, and the last copy to
// close it removes it.
class InstanceBlock {
public:
    // The block's name for an executable path: the path with every "/" removed, as a POSIX
    // shared-memory name ("/" + that text). Names longer than the system allows keep their
    // end and gain a hash of the whole path, so different paths stay apart.
    static std::string NameForPath(const std::string& executablePath);

    // Opens or creates the named block. Throws std::system_error when the system refuses.
    explicit InstanceBlock(const std::string& name);
    ~InstanceBlock();
    InstanceBlock(const InstanceBlock&) = delete;
    InstanceBlock& operator=(const InstanceBlock&) = delete;

    // True when no other live copy had the block open when this one opened it.
    bool CreatedNew() const { return m_createdNew; }

    std::int32_t WindowToken() const;
    void SetWindowToken(std::int32_t token);
    std::int32_t Count() const;
    void SetCount(std::int32_t count);

    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    int m_fd = -1;
    void* m_view = nullptr;
    bool m_createdNew = false;
};

} // namespace app
