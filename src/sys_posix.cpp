// The real system calls behind Sys, with nothing added.
#include "sys.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

int PollMasked(int fd, short events, const sigset_t& mask) {
  pollfd p{fd, events, 0};
  return ppoll(&p, 1, nullptr, &mask);
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool IsPipe(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool IsRegularFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

void Exit(int status) { _exit(status); }

Handler SetAction(int signal, Handler handler, int flags) {
  struct sigaction action {}, old {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  return sigaction(signal, &action, &old) == 0 ? old.sa_handler : SIG_DFL;
}

Handler Action(int signal) {
  struct sigaction old {};
  return sigaction(signal, nullptr, &old) == 0 ? old.sa_handler : SIG_DFL;
}

void SetMask(int how, const sigset_t& set, sigset_t* old) { (void)sigprocmask(how, &set, old); }

void Raise(int signal) { (void)raise(signal); }

}  // namespace Sys
