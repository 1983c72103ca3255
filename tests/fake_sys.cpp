// The scripted kernel. The filter ends through Sys::Exit or a signal's default action,
// which here throw, so that the run under test ends and not the test program. A run can
// be given a ceiling on allocations (limited_new.h), so that it runs out of memory.
#include "fake_sys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <signal.h>

#include "limited_new.h"
#include "platform.h"
#include "sys.h"
#include "tarnquell.h"

namespace {

struct Ended {
  int Status;
  int Signal = 0;
  bool Hung = false;
};

FakeSys::Script Current;
FakeSys::Result Outcome;
std::string Available;  // input that has arrived and is not read yet
bool InputEnded = false;
std::size_t InPipe = 0;  // output written and not yet drained by the reader
bool Refused = false;    // the pending call has been refused once
std::vector<bool> Happened;
std::array<int, 4> Calls{};

// The signals as the kernel holds them: each one's action, the mask, the pending set.
struct Action {
  Sys::Handler Handler = SIG_DFL;
  int Flags = 0;
};
std::array<Action, 64> Actions;
std::uint64_t Mask = 0;
std::uint64_t Pending = 0;

std::uint64_t Bit(int signal) { return std::uint64_t{1} << signal; }

// The fake's own bookkeeping is no part of the run's memory.
struct Unlimited {
  std::size_t Saved = LimitedNew::Limit;
  Unlimited() { LimitedNew::Limit = 0; }
  ~Unlimited() { LimitedNew::Limit = Saved; }
};

bool RefuseNow() {
  if (Current.RefuseEveryCall == 0) return false;
  Refused = !Refused;
  if (Refused) errno = Current.RefuseEveryCall;
  return Refused;
}

// Signals whose default action is to do nothing; all others used here end the process.
bool IgnoredByDefault(int signal) {
  return signal == SIGCHLD || signal == SIGCONT || signal == SIGURG || signal == SIGWINCH;
}

// Delivers what is pending and not blocked, lowest first, as Linux does. Returns true
// when a handler ran, and sets `restart` false unless every one of them asked for it. A
// handler that raises its own signal again and again would keep the process busy for
// ever, which counts as a hang.
bool DeliverPending(bool& restart) {
  bool handled = false;
  for (int runs = 0; const std::uint64_t ready = Pending & ~Mask; ++runs) {
    if (runs > 1000) throw Ended{-1, 0, true};
    const int signal = std::countr_zero(ready);
    Pending &= ~Bit(signal);
    const Action action = Actions[signal];
    if (action.Handler == SIG_IGN ||
        (action.Handler == SIG_DFL && (IgnoredByDefault(signal) || Current.Init))) {
      continue;
    }
    if (action.Handler == SIG_DFL) throw Ended{-1, signal};
    if ((action.Flags & SA_RESETHAND) != 0) Actions[signal] = Action();
    const std::uint64_t before = Mask;
    if ((action.Flags & SA_NODEFER) == 0) Mask |= Bit(signal);
    action.Handler(signal);
    Mask = before;
    handled = true;
    restart = restart && (action.Flags & SA_RESTART) != 0;
  }
  return handled;
}

bool DeliverPending() {
  bool restart = true;
  return DeliverPending(restart);
}

// A signal is sent to the process; an ignored one is dropped at once.
bool Generate(int signal, bool& restart) {
  if (Actions[signal].Handler == SIG_IGN) return false;
  Pending |= Bit(signal);
  return DeliverPending(restart);
}

bool Apply(const FakeSys::Event& event, bool& restart) {
  switch (event.What) {
    case FakeSys::Event::Input:
      Available += event.Bytes;
      return false;
    case FakeSys::Event::EndOfInput:
      InputEnded = true;
      return false;
    case FakeSys::Event::Drain:
      InPipe = 0;
      return false;
    case FakeSys::Event::Signal:
      return Generate(event.Number, restart);
    case FakeSys::Event::Eintr:
      restart = false;
      return true;
  }
  return false;
}

// The events tied to this call, before it or after it.
void AtCall(FakeSys::Call call, bool after) {
  const int nth = Calls[static_cast<std::size_t>(call)] + (after ? 0 : 1);
  if (!after) ++Calls[static_cast<std::size_t>(call)];
  for (std::size_t i = 0; i < Current.Events.size(); ++i) {
    const FakeSys::Event& e = Current.Events[i];
    if (!Happened[i] && e.Nth == nth && e.At == call && e.After == after) {
      Happened[i] = true;
      bool restart = true;
      Apply(e, restart);
    }
  }
}

// The run waits: the next event that waits for a wait happens. True when a handler ran;
// `restart` false unless every handler that ran asked for the call to be restarted.
bool Wait(bool& restart) {
  Outcome.OutAtWait.push_back(Outcome.Out.size());
  restart = true;
  for (std::size_t i = 0; i < Current.Events.size(); ++i) {
    if (Happened[i] || Current.Events[i].Nth != 0) continue;
    Happened[i] = true;
    return Apply(Current.Events[i], restart);
  }
  throw Ended{-1, 0, true};
}

// A read or write that waits ends with EINTR when a handler ran, unless it is restarted.
bool Interrupted() {
  bool restart = true;
  return Wait(restart) && !restart;
}

bool InputReady() { return !Available.empty() || InputEnded; }

bool OutputReady() { return InPipe < Current.OutputRoom; }

bool Ready(int fd, short events) {
  if (fd == 0) return (events & POLLIN) != 0 && InputReady();
  return fd == 1 && (events & POLLOUT) != 0 && OutputReady();
}

ssize_t ReadNow(void* buffer, std::size_t size) {
  while (!InputReady()) {
    if (Interrupted()) {
      errno = EINTR;
      return -1;
    }
  }
  const std::size_t n = std::min({size, Current.ReadChunk, Available.size()});
  std::memcpy(buffer, Available.data(), n);
  Available.erase(0, n);
  Outcome.BytesRead += n;
  return static_cast<ssize_t>(n);
}

ssize_t WriteNow(const char* bytes, std::size_t size) {
  while (!OutputReady()) {
    if (Current.OutputNonBlocking) {
      errno = EAGAIN;
      return -1;
    }
    if (Interrupted()) {
      errno = EINTR;
      return -1;
    }
  }
  const std::size_t n = std::min({size, Current.WriteChunk, Current.OutputRoom - InPipe});
  Outcome.Out.append(bytes, n);
  InPipe += n;
  return static_cast<ssize_t>(n);
}

int PollNow(int fd, short events, bool wait, short& revents) {
  revents = 0;
  while (!Ready(fd, events)) {
    if (!wait) return 0;
    // poll is never restarted, whatever the handler asked for.
    bool restart = true;
    if (Wait(restart)) {
      errno = EINTR;
      return -1;
    }
  }
  revents = events;
  return 1;
}

}  // namespace

namespace Sys {

ssize_t Read(int fd, void* buffer, std::size_t size) {
  const Unlimited unlimited;
  AtCall(FakeSys::Call::Read, false);
  if (fd != 0 || RefuseNow()) return -1;
  Outcome.OutAtRead.push_back(Outcome.Out.size());
  if (reinterpret_cast<std::uintptr_t>(buffer) % 4096 != 0) ++Outcome.MisalignedReads;
  ssize_t n = -1;
  if (++Outcome.Reads == Current.FailReadAt) {
    errno = Current.ReadErrno;
  } else {
    n = ReadNow(buffer, size);
  }
  AtCall(FakeSys::Call::Read, true);
  return n;
}

ssize_t Write(int fd, const void* data, std::size_t size) {
  const Unlimited unlimited;
  const char* bytes = static_cast<const char*>(data);
  if (fd == 2) {
    Outcome.Err.append(bytes, size);
    return static_cast<ssize_t>(size);
  }
  AtCall(FakeSys::Call::Write, false);
  if (RefuseNow()) return -1;
  if (reinterpret_cast<std::uintptr_t>(data) % 4096 != 0) ++Outcome.MisalignedWrites;
  ssize_t n = 0;
  if (++Outcome.Writes == Current.FailWriteAt) {
    errno = Current.WriteErrno;
    n = -1;
  } else if (Outcome.Writes != Current.ZeroWriteAt) {
    n = WriteNow(bytes, size);
  }
  AtCall(FakeSys::Call::Write, true);
  return n;
}

int Poll(int fd, short events, int timeoutMs, short& revents) {
  const Unlimited unlimited;
  AtCall(FakeSys::Call::Poll, false);
  ++Outcome.Polls;
  const int n = PollNow(fd, events, timeoutMs != 0, revents);
  AtCall(FakeSys::Call::Poll, true);
  return n;
}

// The mask is swapped in for the wait in one step: what it unblocks is delivered at once.
int PollMasked(int fd, short events, const sigset_t& mask) {
  const Unlimited unlimited;
  AtCall(FakeSys::Call::Poll, false);
  ++Outcome.Polls;
  const std::uint64_t before = Mask;
  Mask = 0;
  for (int signal = 1; signal < 64; ++signal) {
    if (sigismember(&mask, signal) == 1) Mask |= Bit(signal);
  }
  short revents = 0;
  int n = -1;
  if (DeliverPending()) {
    errno = EINTR;
  } else {
    n = PollNow(fd, events, true, revents);
  }
  Mask = before;
  DeliverPending();
  AtCall(FakeSys::Call::Poll, true);
  return n;
}

bool IsTerminal(int fd) { return fd == 1 && Current.Terminal; }

bool IsPipe(int fd) { return fd == 0 && Current.InputIsPipe; }
bool IsRegularFile(int fd) { return fd == 0 && Current.InputIsFile; }

void WidenPipe(int) {}

void Exit(int status) { throw Ended{status}; }

Handler SetAction(int signal, Handler handler, int flags) {
  const Handler old = Actions[static_cast<std::size_t>(signal)].Handler;
  Actions[static_cast<std::size_t>(signal)] = {handler, flags};
  return old;
}

Handler Action(int signal) { return Actions[static_cast<std::size_t>(signal)].Handler; }

void SetMask(int how, const sigset_t& set, sigset_t* old) {
  AtCall(FakeSys::Call::Mask, false);
  ++Outcome.Masks;
  if (old != nullptr) {
    sigemptyset(old);
    for (int signal = 1; signal < 64; ++signal) {
      if ((Mask & Bit(signal)) != 0) sigaddset(old, signal);
    }
  }
  std::uint64_t bits = 0;
  for (int signal = 1; signal < 64; ++signal) {
    if (sigismember(&set, signal) == 1) bits |= Bit(signal);
  }
  if (how == SIG_BLOCK) Mask |= bits;
  if (how == SIG_UNBLOCK) Mask &= ~bits;
  if (how == SIG_SETMASK) Mask = bits;
  DeliverPending();
  AtCall(FakeSys::Call::Mask, true);
}

void Raise(int signal) {
  bool restart = true;
  Generate(signal, restart);
}

}  // namespace Sys

namespace FakeSys {

Event Arrives(std::string bytes) {
  Event e;
  e.What = Event::Input;
  e.Bytes = std::move(bytes);
  return e;
}

Event InputEnds() {
  Event e;
  e.What = Event::EndOfInput;
  return e;
}

Event Drained() {
  Event e;
  e.What = Event::Drain;
  return e;
}

Event WaitCutShort() {
  Event e;
  e.What = Event::Eintr;
  return e;
}

Event SignalWhenWaiting(int signal) {
  Event e;
  e.Number = signal;
  return e;
}

Event SignalBefore(Call call, int nth, int signal) {
  Event e;
  e.Number = signal;
  e.At = call;
  e.Nth = nth;
  return e;
}

Event SignalAfter(Call call, int nth, int signal) {
  Event e = SignalBefore(call, nth, signal);
  e.After = true;
  return e;
}

void Prepare(const Script& script) {
  Current = script;
  Outcome = Result();
  Available = script.Input;
  InputEnded = script.InputEnds || script.InputIsFile;
  InPipe = 0;
  Refused = false;
  Happened.assign(script.Events.size(), false);
  Calls = {};
  Actions = {};
  for (int signal : script.IgnoredAtStart) Actions[static_cast<std::size_t>(signal)].Handler = SIG_IGN;
  Mask = 0;
  Pending = 0;
}

Result Run(const std::vector<std::string>& params, const Script& script) {
  Prepare(script);
  std::vector<std::string> args = params;
  std::vector<char*> argv;
  static char name[] = "tarnquell";
  argv.push_back(name);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Platform::SaveArguments(static_cast<int>(args.size()) + 1, argv.data());
  // Only while the run is under way: the test program allocates freely.
  LimitedNew::SetLimit(script.AllocationLimit);
  Tarnquell::Sizes sizes;
  if (script.BlockSize != 0) sizes.Block = script.BlockSize;
  if (script.OutputSize != 0) sizes.Output = script.OutputSize;
  try {
    Outcome.Status = Tarnquell::Main(sizes);
  } catch (const Ended& e) {
    Outcome.Status = e.Status;
    Outcome.Signal = e.Signal;
    Outcome.Hung = e.Hung;
  }
  LimitedNew::SetLimit(0);
  return Outcome;
}

}  // namespace FakeSys
