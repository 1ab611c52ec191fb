#pragma once

// File descriptors for the host layer's own file code (private to platform/).

namespace platform {

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now; answers 0 or the errno of close (a delayed write error shows up here).
    int Close() noexcept;

private:
    int m_fd;
};

// Writes everything read from `in` to `out`; answers 0 or the errno of the call that failed.
int CopyDescriptor(int in, int out);

} // namespace platform
