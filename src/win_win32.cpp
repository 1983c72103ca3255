// The real Windows calls behind win.h, each handed straight to the system.
#include "win.h"

namespace Win {

HANDLE GetStdHandle(DWORD which) { return ::GetStdHandle(which); }

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* got) {
  return ::ReadFile(file, buffer, size, got, nullptr);
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) {
  return ::WriteFile(file, data, size, written, nullptr);
}

DWORD GetLastError() { return ::GetLastError(); }

DWORD GetFileType(HANDLE file) { return ::GetFileType(file); }

BOOL GetConsoleMode(HANDLE console, DWORD* mode) { return ::GetConsoleMode(console, mode); }

BOOL PeekNamedPipe(HANDLE pipe, DWORD* available) {
  return ::PeekNamedPipe(pipe, nullptr, 0, nullptr, available, nullptr);
}

const char* GetCommandLineA() { return ::GetCommandLineA(); }

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  return ::SetConsoleCtrlHandler(handler, add);
}

BOOL CancelSynchronousIo(HANDLE thread) { return ::CancelSynchronousIo(thread); }

DWORD WaitForSingleObject(HANDLE object, DWORD ms) { return ::WaitForSingleObject(object, ms); }

void Sleep(DWORD ms) { ::Sleep(ms); }

DWORD FormatMessageA(DWORD flags, DWORD error, DWORD language, char* text, DWORD size) {
  return ::FormatMessageA(flags, nullptr, error, language, text, size, nullptr);
}

void ExitProcess(UINT status) { ::ExitProcess(status); }

}  // namespace Win
