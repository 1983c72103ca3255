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

}  // namespace Sys
