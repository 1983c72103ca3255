// The POSIX system calls that the platform layer makes, each in one place and each no
// more than the call, so that tests can link a scripted kernel in their place: one that
// fails, interrupts or shortens any call, holds signals pending and runs the handlers, in
// whatever order a test asks for. EINTR and short counts reach the caller as the kernel
// gives them; the rules for them live in platform_posix.cpp and interrupts_posix.cpp.
#pragma once

#include <cstddef>

#include <signal.h>
#include <sys/types.h>

namespace Sys {

ssize_t Read(int fd, void* buffer, std::size_t size);
ssize_t Write(int fd, const void* data, std::size_t size);
// poll(2) on one descriptor; returns poll's result and sets `revents`.
int Poll(int fd, short events, int timeoutMs, short& revents);
// ppoll(2) on one descriptor with no time limit, `mask` the signal mask during the wait.
int PollMasked(int fd, short events, const sigset_t& mask);
bool IsTerminal(int fd);
// True when `fd` is a pipe, a FIFO or a socket, by fstat(2): what another process may
// still be writing into. False when fstat fails.
bool IsPipe(int fd);
// True when `fd` is open on a regular file (fstat(2)), which a read never waits for.
bool IsRegularFile(int fd);
// Asks for a larger pipe buffer; failure is harmless and ignored.
void WidenPipe(int fd);
[[noreturn]] void Exit(int status);

// sigaction(2) with an empty mask: `handler` may be SIG_DFL or SIG_IGN. Returns the
// handler that the signal had before.
using Handler = void (*)(int);
Handler SetAction(int signal, Handler handler, int flags);
// The handler that the signal has now, changing nothing.
Handler Action(int signal);
// sigprocmask(2); `old`, where given, receives the mask that was.
void SetMask(int how, const sigset_t& set, sigset_t* old);
// raise(3).
void Raise(int signal);

}  // namespace Sys
