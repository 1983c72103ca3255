// The real system calls behind Sys, with nothing added.
#include "sys.h"

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Sys {

ssize_t Read(int fd, void* buffer, std::size_t size) { return read(fd, buffer, size); }

ssize_t Write(int fd, const void* data, std::size_t size) { return write(fd, data, size); }

int Poll(int fd, short events, int timeoutMs, short& revents) {
  pollfd p{fd, events, 0};
  const int result = poll(&p, 1, timeoutMs);
  revents = p.revents;
  return result;
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

void IgnoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

void Exit(int status) { _exit(status); }

}  // namespace Sys
