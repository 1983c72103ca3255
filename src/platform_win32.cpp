// Windows platform: the raw command line, standard input and output as the process's
// standard handles read and written with ReadFile and WriteFile, so no runtime ever
// translates CR LF or 0x1A; the console test, the console's control events and the
// fatal message. Every system call of the program goes through here, those on the
// streams and the console through Win. Windows has no EINTR: a call that fails has
// failed, unless a control event cancelled it.
#include <algorithm>
#include <atomic>

#include "console_events_win32.h"
#include "platform.h"
#include "win.h"

namespace {

DWORD LastError = 0;

// A console takes a write of any size on current Windows but choked on large ones on
// older releases, whose console calls share a heap of 64 KiB; its reads too. Pipes and
// files get large writes.
constexpr DWORD ConsoleIoSize = 16 * 1024;
constexpr DWORD LargeIoSize = 1 << 20;

HANDLE In() { return Win::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Out() { return Win::GetStdHandle(STD_OUTPUT_HANDLE); }

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  // The NUL device is a character device too, but it has no console mode.
  return Win::GetFileType(h) == FILE_TYPE_CHAR && Win::GetConsoleMode(h, &mode) != 0;
}

// The standard handles stay the same for the whole run.
bool InputConsole = false;
bool InputPipe = false;
bool OutputConsole = false;

// Ctrl+C, Ctrl+Break and the closing of the console window. Their handler runs on a
// thread of its own and hands over to the main thread: it records the event, and
// cancels the main thread's read while one is under way, so that a read that waits for
// a quiet producer ends. Reading is set under ReadGuard, so that the cancel can only
// ever hit a read, never a write of the output that must still go out; and the cancel
// is made again until the main thread has noticed, since it may come just before the
// read starts. Then the handler waits for ever: when it returns, Windows ends the
// process (at once after the window closed), and the output may not have gone out yet.
// The main thread ends the process itself once it has.
std::atomic<bool> Caught{false};
HANDLE MainThread = nullptr;
HANDLE Noticed = nullptr;
SRWLOCK ReadGuard = SRWLOCK_INIT;
bool Reading = false;


// Each run starts with no event caught, since tests make many runs in one process.
void CatchControlEvents() {
  Caught = false;
  Reading = false;
  if (MainThread != nullptr) CloseHandle(MainThread);
  if (Noticed != nullptr) CloseHandle(Noticed);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  Noticed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Win::SetConsoleCtrlHandler(ConsoleEvents::OnControlEvent, TRUE);
}

// Marks the main thread's read as under way, or over; true when an event has come.
bool SetReading(bool reading) {
  AcquireSRWLockExclusive(&ReadGuard);
  Reading = reading;
  const bool caught = Caught;
  ReleaseSRWLockExclusive(&ReadGuard);
  if (caught) SetEvent(Noticed);
  return caught;
}

// A read of a pipe that took nothing while the pipe is still there: its writer wrote
// nothing, which is no end. (A socket is a pipe to GetFileType too, but no named pipe,
// and its end is a read of nothing.)
constexpr std::ptrdiff_t NothingYet = -3;

bool PipeStillThere() {
  DWORD available = 0;
  return Win::PeekNamedPipe(In(), &available) != 0;
}

// One read of standard input, as Platform::ReadInput, or NothingYet.
std::ptrdiff_t ReadOnce(unsigned char* buffer, DWORD want) {
  DWORD got = 0;
  if (SetReading(true)) {
    SetReading(false);
    return Platform::InputInterrupted;
  }
  const BOOL read = Win::ReadFile(In(), buffer, want, &got);
  const DWORD error = read ? ERROR_SUCCESS : Win::GetLastError();
  // Ctrl+C ends a console's read with nothing, and may do so before the handler's thread
  // has run, so a console's read of nothing waits a moment for it; the end of a
  // console's input (Ctrl+Z) merely comes half a second late.
  for (int i = 0; read && got == 0 && !Caught && i < 50 && InputConsole; ++i) Win::Sleep(10);
  // Bytes read still count; a read that an event cut short, or a console read that
  // Ctrl+C ended with nothing, does not.
  if (SetReading(false) && (!read || got == 0)) return Platform::InputInterrupted;
  if (read && got == 0 && InputPipe && PipeStillThere()) return NothingYet;
  if (read) return static_cast<std::ptrdiff_t>(got);
  // The writer of a pipe closing its end is how a pipe's input ends.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  LastError = error;
  return -1;
}

}  // namespace

namespace ConsoleEvents {

BOOL WINAPI OnControlEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  // A second event: the default handler ends the process at once.
  if (Caught.exchange(true)) return FALSE;
  while (Win::WaitForSingleObject(Noticed, 10) == WAIT_TIMEOUT) {
    AcquireSRWLockExclusive(&ReadGuard);
    if (Reading) Win::CancelSynchronousIo(MainThread);
    ReleaseSRWLockExclusive(&ReadGuard);
  }
  Win::Sleep(INFINITE);
  return TRUE;
}

}  // namespace ConsoleEvents

namespace Platform {

void SaveArguments(int, char**) {}

void StartConsoleRun() {
  // No error dialog box may stop an unattended script.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  InputConsole = IsConsole(In());
  InputPipe = Win::GetFileType(In()) == FILE_TYPE_PIPE;
  OutputConsole = IsConsole(Out());
  CatchControlEvents();
}

// The runtime's argv follows other rules (backslashes before quotes, doubled quotes), so
// the command line is split here from the string the process was started with.
CmdLin::ParamList Arguments() { return CmdLin::SplitCommandLine(Win::GetCommandLineA()); }

std::ptrdiff_t ReadInput(unsigned char* buffer, std::size_t size) {
  const DWORD most = InputConsole ? ConsoleIoSize : LargeIoSize;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, most));
  std::ptrdiff_t n;
  while ((n = ReadOnce(buffer, want)) == NothingYet) {
  }
  return n;
}

bool InputWouldWait() {
  const HANDLE h = In();
  switch (Win::GetFileType(h)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A peek fails on a socket (which may wait) and on a broken pipe (whose read says
      // so at once): either way the output goes out first.
      return !Win::PeekNamedPipe(h, &available) || available == 0;
    }
    case FILE_TYPE_CHAR:
      return IsConsole(h);
    default:
      return false;
  }
}

// A socket is a pipe to GetFileType as well, and has a producer too.
bool InputHasProducer() { return InputPipe; }

bool WriteOutput(const unsigned char* data, std::size_t size) {
  const DWORD most = OutputConsole ? ConsoleIoSize : LargeIoSize;
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, most));
    DWORD written = 0;
    if (!Win::WriteFile(Out(), data, piece, &written)) {
      LastError = Win::GetLastError();
      return false;
    }
    if (written == 0) {
      LastError = ERROR_WRITE_FAULT;  // a write of nothing would loop for ever
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool OutputIsConsole() { return OutputConsole; }

bool Interrupted() { return Caught; }

// The status that the default handler gives, so that a script sees the same.
void EndAsInterrupted() { Win::ExitProcess(STATUS_CONTROL_C_EXIT); }

std::string LastErrorText() {
  char text[512];
  DWORD n = Win::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                LastError, 0, text, sizeof text);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' ||
                   text[n - 1] == '.')) {
    --n;
  }
  if (n == 0) return "system error " + std::to_string(LastError);
  return std::string(text, n);
}

void Fatal(std::string_view message) {
  char line[512];
  const std::size_t size = FatalLine(line, message, "\r\n");
  DWORD written = 0;
  Win::WriteFile(Win::GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(size), &written);
  Win::ExitProcess(1);
}

}  // namespace Platform
