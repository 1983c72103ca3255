// The POSIX system calls that the platform layer makes, each in one place, so that tests
// can link a scripted version that fails, interrupts or shortens any call on purpose.
// These are the raw calls: EINTR and short counts reach the caller as the kernel gives
// them, and the rules for them live in platform_posix.cpp.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace Sys {

ssize_t Read(int fd, void* buffer, std::size_t size);
ssize_t Write(int fd, const void* data, std::size_t size);
// poll(2) on one descriptor; returns poll's result and sets `revents`.
int Poll(int fd, short events, int timeoutMs, short& revents);
bool IsTerminal(int fd);
// Asks for a larger pipe buffer; failure is harmless and ignored.
void WidenPipe(int fd);
void IgnoreBrokenPipeSignal();
[[noreturn]] void Exit(int status);

// The interrupts that end a run early: SIGINT, SIGTERM and SIGHUP. Their handler only
// records the first that comes, and restarts no call, so that a wait in read, write or
// poll returns with EINTR; each signal falls back to its default action once it has been
// caught, so that the same interrupt again ends the process at once.
void CatchInterrupts();
// The signal recorded by the handler, or 0.
int Interrupt();
// Waits until `fd` is ready for `events` (at once when it is) or an interrupt comes.
// Returns false when an interrupt has come, before the call or during the wait.
bool WaitReady(int fd, short events);
// Gives the three signals their default actions back.
void DefaultInterrupts();
// Ends the process by `signal` with its default action; the signal must have it.
[[noreturn]] void Raise(int signal);

}  // namespace Sys
