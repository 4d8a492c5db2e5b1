#pragma once

// A file descriptor owned by one scope and closed on every way out. Closing any descriptor
// of a file drops the process's POSIX locks on it (SQLite's too): one opened beside a
// connection of the same file is declared before it, so that it closes after.
class VTFileDescriptor
{
public:
    explicit VTFileDescriptor(int fd = -1) : m_fd(fd) {}
    ~VTFileDescriptor() { reset(); }
    VTFileDescriptor(const VTFileDescriptor&) = delete;
    VTFileDescriptor& operator=(const VTFileDescriptor&) = delete;

    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1);
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};
