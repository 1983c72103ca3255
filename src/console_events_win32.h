// Windows only: the handler of the console's control events that the platform layer
// registers, declared here so that a stand-in for the console (a test program) can call
// it as Windows would, on a thread of its own, where wine cannot send a real event.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace ConsoleEvents {

// Returns FALSE for an event that the next handler (in the end Windows' own, which ends
// the process with STATUS_CONTROL_C_EXIT) must take; for the first interrupt it hands
// over to the main thread and does not return.
BOOL WINAPI OnControlEvent(DWORD event);

}  // namespace ConsoleEvents
