// A socket descriptor owned by one scope: closed when it goes unless handed on.
#pragma once

#include <unistd.h>

class SocketFd {
public:
  explicit SocketFd(int fd) : m_fd(fd) {}
  ~SocketFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  int Get() const { return m_fd; }
  // The descriptor, no longer closed here.
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

private:
  int m_fd;
};
