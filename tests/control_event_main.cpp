// tarnquell with a stand-in for the console, since wine cannot send a console control
// event from one process to another: each time the test sets the event named in
// TARNQUELL_TEST_EVENT, the program's control handler is called as Windows calls it, on
// a new thread, and a handler that declines is followed by what Windows' own handler
// does. Every other call is the real one, so this holds the real Windows calls (the
// cancel of a waiting read, the exit status) where the in-process tests hold a script.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "console_events_win32.h"
#include "platform.h"
#include "tarnquell.h"

namespace {

DWORD WINAPI DeliverEvent(void*) {
  if (!ConsoleEvents::OnControlEvent(CTRL_C_EVENT)) ExitProcess(STATUS_CONTROL_C_EXIT);
  return 0;
}

DWORD WINAPI PlayConsole(void* trigger) {
  while (WaitForSingleObject(static_cast<HANDLE>(trigger), INFINITE) == WAIT_OBJECT_0) {
    CloseHandle(CreateThread(nullptr, 0, DeliverEvent, nullptr, 0, nullptr));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char name[MAX_PATH] = "";
  GetEnvironmentVariableA("TARNQUELL_TEST_EVENT", name, MAX_PATH);
  HANDLE trigger = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
  if (trigger != nullptr) CloseHandle(CreateThread(nullptr, 0, PlayConsole, trigger, 0, nullptr));
  Platform::SaveArguments(argc, argv);
  return Tarnquell::Main();
}
