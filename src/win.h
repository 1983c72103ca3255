// The Windows calls that the platform layer makes on standard input and output, the
// console and its control events, each in one place, so that tests can link a scripted
// version that orders every event against the main thread's reads and writes. These are
// the raw calls with the raw results; the rules for them live in platform_win32.cpp.
// In-process primitives (events, locks, thread handles) are used directly: a test
// process has them too.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace Win {

HANDLE GetStdHandle(DWORD which);
// Synchronous, never overlapped.
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* got);
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written);
DWORD GetLastError();
DWORD GetFileType(HANDLE file);
BOOL GetConsoleMode(HANDLE console, DWORD* mode);
// How many bytes wait in the pipe, without reading them.
BOOL PeekNamedPipe(HANDLE pipe, DWORD* available);
const char* GetCommandLineA();

// The handler runs on a thread of its own, one for each event, as Windows starts it.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
BOOL CancelSynchronousIo(HANDLE thread);
DWORD WaitForSingleObject(HANDLE object, DWORD ms);
void Sleep(DWORD ms);

// Without a source or arguments: the system's text for `error`.
DWORD FormatMessageA(DWORD flags, DWORD error, DWORD language, char* text, DWORD size);
[[noreturn]] void ExitProcess(UINT status);

}  // namespace Win
