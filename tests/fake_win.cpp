// The scripted Windows calls. One lock holds the fake's state; the main thread (the one
// that runs Tarnquell::Main) and the handler threads hand over through it:
//
// - At every call of the main thread, every handler thread that waits is woken and
//   counted busy, and the main thread goes on once all of them wait again. So a handler
//   acts at known points only, and always before the main thread's next step.
// - A handler's timed wait times out once for each step of the main thread: at once,
//   before the main thread is blocked in the call it has entered (so a cancel made then
//   misses, as one made just before a read starts does), and again when that call
//   blocks. Otherwise it waits for the main thread's next step, as if time passed until
//   then.
// - A blocked read or write ends when it is cancelled (ERROR_OPERATION_ABORTED), when
//   the process ends, or once every handler waits: then its producer or reader goes on,
//   or, where the script says it never does, the run has hung and ends as Hung.
#include "fake_win.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "tarnquell.h"
#include "win.h"

namespace {

using Lock = std::unique_lock<std::mutex>;
using FakeWin::Ending;

// Thrown to end the run under test, on the main thread, and a handler thread's call.
struct ProcessEnded {};

HANDLE const StdIn = reinterpret_cast<HANDLE>(0x1010);
HANDLE const StdOut = reinterpret_cast<HANDLE>(0x1020);
HANDLE const StdErr = reinterpret_cast<HANDLE>(0x1030);

std::mutex M;
std::condition_variable Changed;

FakeWin::Script Current;
FakeWin::Result Outcome;
DWORD MainId = 0;
std::size_t StepAt = 0;  // the input's step, and the bytes of it already read
std::size_t ByteAt = 0;
int ReadsAtEnd = 0;
int Writes = 0;
bool Blocked = false;    // the main thread waits inside a read or a write
bool Cancelled = false;  // and that wait was cancelled
bool Ended = false;
unsigned Generation = 0;  // counts the main thread's calls and blocks
int Busy = 0;             // handler threads that run
int Waiters = 0;          // handler threads that wait for the next generation
std::vector<PHANDLER_ROUTINE> Handlers;
std::vector<std::thread> Threads;
struct LateEvent {
  DWORD Event;
  DWORD Ms;  // how much longer the main thread must wait for it
};
std::vector<LateEvent> Late;

thread_local DWORD LastError = 0;
// The generation in which this handler thread's timed wait last timed out.
thread_local unsigned TimedOutIn = ~0u;

BOOL Fail(DWORD error) {
  LastError = error;
  return FALSE;
}

bool OnMain() { return GetCurrentThreadId() == MainId; }

void End(Ending how, DWORD status) {
  if (Ended) return;
  Ended = true;
  Outcome.EndedBy = how;
  Outcome.Status = status;
  Changed.notify_all();
}

// The main thread has moved on: every handler that waits for that is woken, and counted
// busy at once, so that the main thread cannot pass it by.
void Bump() {
  ++Generation;
  Busy += Waiters;
  Waiters = 0;
  Changed.notify_all();
}

// The main thread waits until every handler thread waits.
void Settle(Lock& lock) {
  Changed.wait(lock, [] { return Busy == 0 || Ended; });
  if (Ended) throw ProcessEnded{};
}

// Every call of the main thread begins here.
void Enter(Lock& lock) {
  if (!OnMain()) return;
  if (Ended) throw ProcessEnded{};
  Bump();
  Settle(lock);
}

// A handler thread waits until the main thread moves on.
void Idle(Lock& lock) {
  const unsigned generation = Generation;
  --Busy;
  ++Waiters;
  Changed.notify_all();
  Changed.wait(lock, [generation] { return Generation != generation || Ended; });
  if (Ended) throw ProcessEnded{};
}

bool EndsTheProcess(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// As Windows does: the handlers, the last registered first, on a thread of their own,
// until one takes the event; when none does, the default handler ends the process.
void Handle(DWORD event, std::vector<PHANDLER_ROUTINE> handlers) {
  BOOL answer = FALSE;
  try {
    for (auto h = handlers.rbegin(); h != handlers.rend() && !answer; ++h) answer = (*h)(event);
  } catch (const ProcessEnded&) {
    return;
  }
  const Lock lock(M);
  Outcome.Answers.push_back(answer);
  if (!answer) End(Ending::DefaultHandler, STATUS_CONTROL_C_EXIT);
  if (answer && EndsTheProcess(event)) End(Ending::AfterHandler, STATUS_CONTROL_C_EXIT);
  --Busy;
  Changed.notify_all();
}

// On the main thread: the event comes, and the main thread goes on once it is handled.
void Deliver(Lock& lock, DWORD event) {
  ++Busy;
  Threads.emplace_back(Handle, event, Handlers);
  Settle(lock);
}

// On the main thread, inside a read or a write that waits. Returns true when it was
// cancelled; ends the run when it would wait for ever.
bool Block(Lock& lock, const std::vector<DWORD>& events, bool forEver) {
  Blocked = true;
  Cancelled = false;
  Bump();
  for (DWORD event : events) Deliver(lock, event);
  Changed.wait(lock, [] { return Cancelled || Ended || Busy == 0; });
  if (Ended) throw ProcessEnded{};
  if (!Cancelled && forEver) {
    End(Ending::Hung, 0);
    throw ProcessEnded{};
  }
  const bool cancelled = Cancelled;
  Blocked = false;
  Cancelled = false;
  Bump();
  return cancelled;
}

// On the main thread: time passes, and the handlers whose thread was late run now.
void Waited(Lock& lock, DWORD ms) {
  if (ms != INFINITE) Outcome.WaitedMs += ms;
  std::vector<DWORD> due;
  for (LateEvent& late : Late) {
    if (late.Ms == 0) continue;  // delivered already
    if (ms >= late.Ms) due.push_back(late.Event);
    late.Ms = ms >= late.Ms ? 0 : late.Ms - ms;
  }
  for (DWORD event : due) Deliver(lock, event);
}

FakeWin::Kind KindOf(HANDLE h) {
  if (h == StdIn) return Current.Input;
  if (h == StdOut) return Current.Output;
  return FakeWin::Kind::File;
}

bool Known(HANDLE h) { return h == StdIn || h == StdOut || h == StdErr; }

// The system's words for the errors that the tests meet.
std::string SystemText(DWORD error) {
  const auto own = Current.Messages.find(error);
  if (own != Current.Messages.end()) return own->second;
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return "Access is denied.\r\n";
    case ERROR_WRITE_FAULT:
      return "The system cannot write to the specified device.\r\n";
    case ERROR_NO_DATA:
      return "The pipe is being closed.\r\n";
    case ERROR_OPERATION_ABORTED:
      return "The I/O operation has been aborted because of either a thread exit or an "
             "application request.\r\n";
    default:
      return "";
  }
}

std::size_t Left(const FakeWin::Step& step) { return step.Data.size() - ByteAt; }

void NextStep() {
  ++StepAt;
  ByteAt = 0;
}

BOOL ReadStdIn(Lock& lock, unsigned char* buffer, DWORD size, DWORD* got) {
  using FakeWin::Step;
  while (StepAt < Current.Steps.size()) {
    const Step& step = Current.Steps[StepAt];
    switch (step.Is) {
      case Step::Bytes: {
        const std::size_t n = std::min<std::size_t>(size, Left(step));
        std::memcpy(buffer, step.Data.data() + ByteAt, n);
        ByteAt += n;
        if (Left(step) == 0) NextStep();
        Outcome.BytesRead += n;
        *got = static_cast<DWORD>(n);
        return TRUE;
      }
      case Step::Event:
        NextStep();
        Deliver(lock, step.Events[0]);
        break;
      case Step::Quiet:
        NextStep();
        if (Block(lock, step.Events, step.ForEver)) return Fail(ERROR_OPERATION_ABORTED);
        break;
      case Step::Fails:
        NextStep();
        return Fail(step.Error);
      case Step::CtrlC:
        NextStep();
        Late.push_back({CTRL_C_EVENT, std::max<DWORD>(step.LateMs, 1)});
        return TRUE;
    }
  }
  // However often the end is read again, the answer stays the same.
  if (++ReadsAtEnd > 100) {
    End(Ending::Hung, 0);
    throw ProcessEnded{};
  }
  if (Current.Input == FakeWin::Kind::Pipe) return Fail(ERROR_BROKEN_PIPE);
  return TRUE;
}

BOOL WriteStdOut(Lock& lock, const void* data, DWORD size, DWORD* written) {
  ++Writes;
  Outcome.WriteSizes.push_back(size);
  const auto stall = std::find_if(Current.Stalls.begin(), Current.Stalls.end(),
                                  [](const FakeWin::Stall& s) { return s.Write == Writes; });
  const bool cancelled = stall != Current.Stalls.end()
                             ? Block(lock, stall->Events, !stall->ReaderReturns)
                             : Current.SlowReader && Block(lock, {}, false);
  if (cancelled) return Fail(ERROR_OPERATION_ABORTED);
  if (Writes == Current.FailWriteAt) return Fail(Current.WriteError);
  if (Writes == Current.ZeroWriteAt) return TRUE;
  const DWORD n = std::min(size, Current.WriteTakes);
  Outcome.Out.append(static_cast<const char*>(data), n);
  *written = n;
  return TRUE;
}

// A run that hangs on something no handshake sees, a lock of the platform layer's own,
// must not hold the whole suite: a minute is far beyond any run's need.
struct Watchdog {
  std::mutex Mutex;
  std::condition_variable Done;
  bool Over = false;
  std::thread Thread{[this] {
    Lock lock(Mutex);
    if (!Done.wait_for(lock, std::chrono::minutes(1), [this] { return Over; })) {
      std::fputs("a run under the fake Windows calls has hung\n", stderr);
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }};
  ~Watchdog() {
    {
      const Lock lock(Mutex);
      Over = true;
    }
    Done.notify_all();
    Thread.join();
  }
};

}  // namespace

namespace Win {

HANDLE GetStdHandle(DWORD which) {
  Lock lock(M);
  Enter(lock);
  switch (which) {
    case STD_INPUT_HANDLE:
      return StdIn;
    case STD_OUTPUT_HANDLE:
      return StdOut;
    case STD_ERROR_HANDLE:
      return StdErr;
    default:
      return INVALID_HANDLE_VALUE;
  }
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* got) {
  Lock lock(M);
  Enter(lock);
  *got = 0;
  if (file != StdIn) return Fail(ERROR_ACCESS_DENIED);
  ++Outcome.Reads;
  Outcome.OutAtRead.push_back(Outcome.Out.size());
  Outcome.ReadSizes.push_back(size);
  return ReadStdIn(lock, static_cast<unsigned char*>(buffer), size, got);
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) {
  Lock lock(M);
  Enter(lock);
  *written = 0;
  if (file == StdErr) {
    Outcome.Err.append(static_cast<const char*>(data), size);
    *written = size;
    return TRUE;
  }
  if (file != StdOut) return Fail(ERROR_INVALID_HANDLE);
  return WriteStdOut(lock, data, size, written);
}

DWORD GetLastError() { return LastError; }

DWORD GetFileType(HANDLE file) {
  Lock lock(M);
  Enter(lock);
  if (!Known(file)) {
    LastError = ERROR_INVALID_HANDLE;
    return FILE_TYPE_UNKNOWN;
  }
  switch (KindOf(file)) {
    case FakeWin::Kind::File:
      return FILE_TYPE_DISK;
    case FakeWin::Kind::Pipe:
    case FakeWin::Kind::Socket:
      return FILE_TYPE_PIPE;
    default:
      return FILE_TYPE_CHAR;
  }
}

BOOL GetConsoleMode(HANDLE console, DWORD* mode) {
  Lock lock(M);
  Enter(lock);
  if (!Known(console) || KindOf(console) != FakeWin::Kind::Console) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  *mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  return TRUE;
}

// What waits in the pipe before the next quiet; events on the way come now.
BOOL PeekNamedPipe(HANDLE pipe, DWORD* available) {
  Lock lock(M);
  Enter(lock);
  *available = 0;
  if (pipe != StdIn || Current.Input != FakeWin::Kind::Pipe) return Fail(ERROR_INVALID_FUNCTION);
  while (StepAt < Current.Steps.size()) {
    const FakeWin::Step& step = Current.Steps[StepAt];
    switch (step.Is) {
      case FakeWin::Step::Event:
        NextStep();
        Deliver(lock, step.Events[0]);
        continue;
      case FakeWin::Step::Bytes:
        *available = static_cast<DWORD>(Left(step));
        return TRUE;
      case FakeWin::Step::Fails:
        return Fail(step.Error);
      default:
        return TRUE;
    }
  }
  return Fail(ERROR_BROKEN_PIPE);
}

const char* GetCommandLineA() {
  Lock lock(M);
  Enter(lock);
  return Current.CommandLine.c_str();
}

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  Lock lock(M);
  Enter(lock);
  if (add) {
    Handlers.push_back(handler);
    return TRUE;
  }
  const auto at = std::find(Handlers.rbegin(), Handlers.rend(), handler);
  if (at == Handlers.rend()) return Fail(ERROR_INVALID_PARAMETER);
  Handlers.erase(std::next(at).base());
  return TRUE;
}

// Never throws: it may be called under a lock of the platform layer's own.
BOOL CancelSynchronousIo(HANDLE thread) {
  const Lock lock(M);
  if (GetThreadId(thread) != MainId || !Blocked || Cancelled || Ended) return Fail(ERROR_NOT_FOUND);
  Cancelled = true;
  Changed.notify_all();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD ms) {
  Lock lock(M);
  if (OnMain()) {
    Enter(lock);
    Waited(lock, ms);
    if (ms == INFINITE && ::WaitForSingleObject(object, 0) != WAIT_OBJECT_0) Block(lock, {}, true);
    return ::WaitForSingleObject(object, 0);
  }
  while (true) {
    if (Ended) throw ProcessEnded{};
    if (::WaitForSingleObject(object, 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    if (ms != INFINITE && !Cancelled && TimedOutIn != Generation) {
      TimedOutIn = Generation;
      return WAIT_TIMEOUT;
    }
    Idle(lock);
  }
}

void Sleep(DWORD ms) {
  Lock lock(M);
  if (OnMain()) {
    Enter(lock);
    Waited(lock, ms);
    if (ms == INFINITE) Block(lock, {}, true);
    return;
  }
  if (ms != INFINITE) {
    Idle(lock);
    return;
  }
  --Busy;
  Changed.notify_all();
  Changed.wait(lock, [] { return Ended; });
  throw ProcessEnded{};
}

DWORD FormatMessageA(DWORD flags, DWORD error, DWORD, char* text, DWORD size) {
  Lock lock(M);
  Enter(lock);
  const std::string words = SystemText(error);
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0) return Fail(ERROR_INVALID_PARAMETER);
  if (words.empty()) return Fail(ERROR_MR_MID_NOT_FOUND);
  // Inserts with no arguments to fill them in fail the call.
  if ((flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0 && words.find('%') != std::string::npos) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (words.size() >= size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(text, words.c_str(), words.size() + 1);
  return static_cast<DWORD>(words.size());
}

void ExitProcess(UINT status) {
  const Lock lock(M);
  if (Ended) throw ProcessEnded{};  // it ended the other way first
  End(Ending::Exited, status);
  throw ProcessEnded{};
}

}  // namespace Win

namespace FakeWin {

Result Run(const Script& script) {
  const Watchdog watchdog;
  {
    const Lock lock(M);
    Current = script;
    Outcome = Result();
    MainId = GetCurrentThreadId();
    StepAt = ByteAt = 0;
    ReadsAtEnd = Writes = 0;
    Blocked = Cancelled = Ended = false;
    Busy = Waiters = 0;
    Handlers.clear();
    Late.clear();
  }
  Tarnquell::Sizes sizes;
  if (script.BlockSize != 0) sizes.Block = script.BlockSize;
  if (script.OutputSize != 0) sizes.Output = script.OutputSize;
  try {
    const int status = Tarnquell::Main(sizes);
    const Lock lock(M);
    End(Ending::Returned, static_cast<DWORD>(status));
  } catch (const ProcessEnded&) {
  }
  for (std::thread& thread : Threads) thread.join();
  Threads.clear();
  return Outcome;
}

}  // namespace FakeWin
