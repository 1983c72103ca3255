// The real system calls behind Sys, with nothing added but the interrupts' handler and
// the one safe way to wait for input while it may strike.
#include "sys.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

namespace {

volatile std::sig_atomic_t Caught = 0;
// A signal that was ignored when we started stays ignored (nohup relies on that).
bool Ignored[NSIG] = {};

void RecordInterrupt(int signal) {
  if (Caught == 0) Caught = signal;
}

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : InterruptSignals) sigaddset(&set, signal);
  return set;
}

void SetAction(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (int signal : InterruptSignals) {
    if (!Ignored[signal]) (void)sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void CatchInterrupts() {
  Caught = 0;
  for (int signal : InterruptSignals) {
    struct sigaction old {};
    Ignored[signal] = sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
  }
  SetAction(RecordInterrupt, SA_RESETHAND);
}

int Interrupt() { return Caught; }

// Testing the flag and then waiting would leave a gap: an interrupt that came in between
// would find nobody waiting, and the wait would last for ever. So the interrupts are
// blocked while the flag is tested, and ppoll unblocks them only for the wait itself, in
// one step: one that came before the wait is delivered at its start and ends it at once.
bool WaitReady(int fd, short events) {
  const sigset_t interrupts = InterruptSet();
  sigset_t open;
  sigprocmask(SIG_BLOCK, &interrupts, &open);
  pollfd p{fd, events, 0};
  // Another signal, a stop and a continue among them, only ends the wait early.
  while (Caught == 0 && ppoll(&p, 1, nullptr, &open) < 0 && errno == EINTR) {
  }
  const bool ready = Caught == 0;
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return ready;
}

void DefaultInterrupts() { SetAction(SIG_DFL, 0); }

void Raise(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  // Only a signal that someone else keeps blocked or ignored gets here.
  _exit(128 + signal);
}

}  // namespace Sys
