// The interrupts that end a run early on POSIX: SIGINT, SIGTERM and SIGHUP. The first
// that comes is only noted, so that the run can stop reading and still write out what it
// has echoed; any interrupt after it ends the process at once, by that signal, whatever
// the run is doing, so that a reader that stopped reading cannot hold the run for ever.
#pragma once

namespace Interrupts {

// From now on the interrupts are caught. One that was ignored when the process started
// stays ignored (nohup relies on that).
void Catch();

// The signal noted, or 0.
int Caught();

// Waits until `fd` is ready for `events` (at once when it is) or an interrupt comes.
// Returns false when one has come, before the call or during the wait.
bool WaitReady(int fd, short events);

// Ends the process by `signal`, the interrupt noted, as its default action would: the
// handler gave it that action back as it ran.
[[noreturn]] void EndBy(int signal);

}  // namespace Interrupts
