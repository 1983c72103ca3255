// The scripted system calls. The filter ends through Sys::Exit, which here throws, so
// that a fatal failure ends the run under test and not the test program. A run can be
// given a ceiling on allocations (limited_new.h), so that it runs out of memory.
#include "fake_sys.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "limited_new.h"
#include "platform.h"
#include "sys.h"
#include "tarnquell.h"

namespace {

struct ExitCalled {
  int Status;
  int Signal = 0;
};

FakeSys::Script Current;
FakeSys::Result Outcome;
std::size_t InputAt = 0;
bool Refused = false;  // the pending call has been refused once
// The interrupts as the kernel would hold them: caught or with their default action,
// the one recorded, and an EINTR owed to the next write.
bool Catching = false;
int Caught = 0;
bool WriteOwesEintr = false;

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

// An interrupt arrives: the handler records it, or its default action ends the process.
void Arrive() {
  if (!Catching) throw ExitCalled{-1, Current.InterruptSignal};
  if (Caught == 0) Caught = Current.InterruptSignal;
}

}  // namespace

namespace Sys {

ssize_t Read(int fd, void* buffer, std::size_t size) {
  if (fd != 0 || RefuseNow()) return -1;
  Outcome.OutAtRead.push_back(Outcome.Out.size());
  if (reinterpret_cast<std::uintptr_t>(buffer) % 4096 != 0) ++Outcome.MisalignedReads;
  if (++Outcome.Reads == Current.FailReadAt) {
    errno = Current.ReadErrno;
    return -1;
  }
  const std::size_t n = std::min({size, Current.ReadChunk, Current.Input.size() - InputAt});
  std::memcpy(buffer, Current.Input.data() + InputAt, n);
  InputAt += n;
  Outcome.BytesRead = InputAt;
  return static_cast<ssize_t>(n);
}

ssize_t Write(int fd, const void* data, std::size_t size) {
  const Unlimited unlimited;
  if (RefuseNow()) return -1;
  const char* bytes = static_cast<const char*>(data);
  if (fd == 2) {
    Outcome.Err.append(bytes, size);
    return static_cast<ssize_t>(size);
  }
  if (reinterpret_cast<std::uintptr_t>(data) % 4096 != 0) ++Outcome.MisalignedWrites;
  if (++Outcome.Writes == Current.FailWriteAt) {
    errno = Current.WriteErrno;
    return -1;
  }
  if (Outcome.Writes == Current.ZeroWriteAt) return 0;
  if (Outcome.Writes == Current.SecondInterruptAtWrite || WriteOwesEintr) {
    if (!WriteOwesEintr) Arrive();
    WriteOwesEintr = false;
    errno = EINTR;
    return -1;
  }
  std::size_t n = std::min(size, Current.WriteChunk);
  if (Outcome.Writes == Current.InterruptAtWrite) {
    Arrive();
    n = size / 2;
    WriteOwesEintr = n != 0;
    if (n == 0) {
      errno = EINTR;
      return -1;
    }
  }
  Outcome.Out.append(bytes, n);
  return static_cast<ssize_t>(n);
}

// Input is always at hand, so the filter never flushes for an idle producer here.
int Poll(int, short events, int, short& revents) {
  revents = events;
  return 1;
}

bool IsTerminal(int fd) { return fd == 1 && Current.Terminal; }

void WidenPipe(int) {}

void IgnoreBrokenPipeSignal() {}

void Exit(int status) { throw ExitCalled{status}; }

void CatchInterrupts() { Catching = true; }

int Interrupt() { return Caught; }

bool WaitReady(int fd, short) {
  if (fd == 0 && Current.InterruptAfterReads != 0 && Outcome.Reads >= Current.InterruptAfterReads) {
    Arrive();
  }
  return Caught == 0;
}

void DefaultInterrupts() { Catching = false; }

// A signal still caught would only be recorded, and the process would go on to the exit
// that follows the raise.
void Raise(int signal) {
  if (Catching) throw ExitCalled{128 + signal};
  throw ExitCalled{-1, signal};
}

}  // namespace Sys

namespace FakeSys {

void Prepare(const Script& script) {
  Current = script;
  Outcome = Result();
  InputAt = 0;
  Refused = false;
  Catching = false;
  Caught = 0;
  WriteOwesEintr = false;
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
  LimitedNew::Limit = script.AllocationLimit;
  Tarnquell::Sizes sizes;
  if (script.BlockSize != 0) sizes.Block = script.BlockSize;
  if (script.OutputSize != 0) sizes.Output = script.OutputSize;
  try {
    Outcome.Status = Tarnquell::Main(sizes);
  } catch (const ExitCalled& e) {
    Outcome.Status = e.Status;
    Outcome.Signal = e.Signal;
  }
  LimitedNew::Limit = 0;
  return Outcome;
}

}  // namespace FakeSys
