// Windows platform: the raw command line, standard input and output as the process's
// standard handles read and written with ReadFile and WriteFile, so no runtime ever
// translates CR LF or 0x1A; the console test and the fatal message. Every system call
// of the program goes through here. Windows has no EINTR: a call that fails has failed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

#include "platform.h"

namespace {

DWORD LastError = 0;

// A console takes a write of any size on current Windows but choked on large ones on
// older releases; pipes and files get large writes.
constexpr DWORD ConsoleWriteSize = 16 * 1024;
constexpr DWORD LargeWriteSize = 1 << 20;

HANDLE In() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  // The NUL device is a character device too, but it has no console mode.
  return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode) != 0;
}

bool OutputConsole = false;

}  // namespace

namespace Platform {

void SaveArguments(int, char**) {}

void StartConsoleRun() {
  // No error dialog box may stop an unattended script.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  OutputConsole = IsConsole(Out());
}

// The runtime's argv follows other rules (backslashes before quotes, doubled quotes), so
// the command line is split here from the string the process was started with.
CmdLin::ParamList Arguments() { return CmdLin::SplitCommandLine(GetCommandLineA()); }

std::ptrdiff_t ReadInput(unsigned char* buffer, std::size_t size) {
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, LargeWriteSize));
  DWORD got = 0;
  if (ReadFile(In(), buffer, want, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
  const DWORD error = GetLastError();
  // The writer of a pipe closing its end is how a pipe's input ends.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  LastError = error;
  return -1;
}

bool InputWouldWait() {
  const HANDLE h = In();
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A failed peek means the pipe is broken; the read will say so at once.
      return PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) && available == 0;
    }
    case FILE_TYPE_CHAR:
      return IsConsole(h);
    default:
      return false;
  }
}

bool WriteOutput(const unsigned char* data, std::size_t size) {
  const DWORD most = OutputConsole ? ConsoleWriteSize : LargeWriteSize;
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, most));
    DWORD written = 0;
    if (!WriteFile(Out(), data, piece, &written, nullptr)) {
      LastError = GetLastError();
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

std::string LastErrorText() {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           LastError, 0, text, sizeof text, nullptr);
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
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(size), &written, nullptr);
  ExitProcess(1);
}

}  // namespace Platform
