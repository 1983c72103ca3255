// POSIX platform: argv, standard input and output as descriptors 0 and 1, the console
// test, the interrupts (interrupts_posix.h) and the fatal message. Every system call goes
// through Sys. EINTR is never a failure: the call is made again, unless an interrupt has
// come. EAGAIN (a descriptor left non-blocking by whoever started us) waits in poll and
// tries again, so it is no failure either.
#include <cerrno>
#include <cstring>

#include <poll.h>

#include "interrupts_posix.h"
#include "platform.h"
#include "sys.h"

namespace {

int SavedArgc = 0;
char** SavedArgv = nullptr;
int LastError = 0;
// Standard input is a regular file: data or its end is always there at once.
bool InputIsFile = false;

// A second interrupt ends this wait with the process; the first only cuts it short.
void WaitFor(int fd, short events) {
  short revents = 0;
  while (Sys::Poll(fd, events, -1, revents) < 0 && errno == EINTR) {
  }
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

namespace Platform {

void SaveArguments(int argc, char** argv) {
  SavedArgc = argc;
  SavedArgv = argv;
}

void StartConsoleRun() {
  // With SIGPIPE ignored, a write to a pipe whose reader has gone fails with EPIPE and is
  // reported like any other failed write, instead of killing us with status 141.
  (void)Sys::SetAction(SIGPIPE, SIG_IGN, 0);
  Interrupts::Catch();
  InputIsFile = Sys::IsRegularFile(0);
  // A larger pipe means fewer hand-offs between us and our neighbours in a pipeline.
  Sys::WidenPipe(0);
  Sys::WidenPipe(1);
}

CmdLin::ParamList Arguments() {
  CmdLin::ParamList params;
  for (int i = 1; i < SavedArgc; ++i) {
    if (SavedArgv[i][0] != '\0') params.emplace_back(SavedArgv[i]);
  }
  return params;
}

// Every read waits first for input to be there, in the one wait that an interrupt
// surely ends, so that no read is left waiting after one has come. A read of a regular
// file never waits, so none comes before it: the note alone tells of an interrupt, which
// then ends the run at the next read as a wait would (a wait costs a ppoll and two
// sigprocmask calls a read).
std::ptrdiff_t ReadInput(unsigned char* buffer, std::size_t size) {
  while (true) {
    if (InputIsFile ? Interrupts::Caught() != 0 : !Interrupts::WaitReady(0, POLLIN)) {
      return InputInterrupted;
    }
    const ssize_t n = Sys::Read(0, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR || WouldBlock(errno)) continue;
    if (errno == EPIPE) return 0;  // a broken pipe is the end of the input
    LastError = errno;
    return -1;
  }
}

bool InputWouldWait() {
  if (InputIsFile) return false;
  short revents = 0;
  int ready;
  while ((ready = Sys::Poll(0, POLLIN, 0, revents)) < 0 && errno == EINTR) {
  }
  return ready == 0;
}

bool InputHasProducer() { return Sys::IsPipe(0); }

// The echo of what was read still goes out after an interrupt; a further one while it
// goes out ends the run at once, wherever the write waits.
bool WriteOutput(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = Sys::Write(1, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && WouldBlock(errno)) {
      WaitFor(1, POLLOUT);
    } else {
      LastError = n < 0 ? errno : EIO;  // a write of nothing would loop for ever
      return false;
    }
  }
  return true;
}

bool Interrupted() { return Interrupts::Caught() != 0; }

void EndAsInterrupted() { Interrupts::EndBy(Interrupts::Caught()); }

bool OutputIsConsole() { return Sys::IsTerminal(1); }

std::string LastErrorText() { return std::strerror(LastError); }

void Fatal(std::string_view message) {
  char line[512];
  const char* p = line;
  std::size_t left = FatalLine(line, message, "\n");
  while (left > 0) {
    const ssize_t n = Sys::Write(2, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  Sys::Exit(1);
}

}  // namespace Platform
