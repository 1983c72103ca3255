// The interrupts' handler and the one safe way to wait for a descriptor while they may
// strike, over the raw calls of Sys.
#include "interrupts_posix.h"

#include <cerrno>
#include <csignal>

#include "sys.h"

namespace Interrupts {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t Noted = 0;

sigset_t SignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : Signals) sigaddset(&set, signal);
  return set;
}

// SA_RESETHAND has given the signal its default action back on entry, and the signal is
// blocked until the handler returns: raised here, it is delivered then, with that action.
// So the first interrupt is noted, and one after it, of any kind, ends the process.
void OnInterrupt(int signal) {
  if (Noted == 0) {
    Noted = signal;
  } else {
    Sys::Raise(signal);
  }
}

}  // namespace

void Catch() {
  Noted = 0;
  // One ignored when the process started stays ignored: nohup relies on that. No
  // SA_RESTART: a wait that an interrupt strikes must return, to be looked at.
  for (int signal : Signals) {
    if (Sys::Action(signal) != SIG_IGN) (void)Sys::SetAction(signal, OnInterrupt, SA_RESETHAND);
  }
}

int Caught() { return Noted; }

// Testing the note and then waiting would leave a gap: an interrupt that came in between
// would find nobody waiting, and the wait would last for ever. So the interrupts are
// blocked while the note is tested, and ppoll unblocks them only for the wait itself, in
// one step: one that came before the wait is delivered at its start and ends it at once.
bool WaitReady(int fd, short events) {
  const sigset_t interrupts = SignalSet();
  sigset_t before;
  Sys::SetMask(SIG_BLOCK, interrupts, &before);
  // Another signal, a stop and a continue among them, only ends the wait early.
  while (Noted == 0 && Sys::PollMasked(fd, events, before) < 0 && errno == EINTR) {
  }
  const bool ready = Noted == 0;
  Sys::SetMask(SIG_SETMASK, before, nullptr);
  return ready;
}

void EndBy(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  Sys::SetMask(SIG_UNBLOCK, set, nullptr);
  Sys::Raise(signal);
  // Its default action ends the process; should it not, the status tells of the signal.
  Sys::Exit(128 + signal);
}

}  // namespace Interrupts
