// Interrupts sent to the real program, each once the program is known to wait: the pipe
// to its reader full and the program asleep in the kernel, or its output read and the
// program asleep waiting for more input. Every order of events is tried in-process
// (interrupt_orders_test.cpp); these show that the real system calls and the real
// kernel behave as the scripted one does.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bytes.h"
#include "process.h"

namespace {

// Starts the program with `in` as standard input and a pipe as standard output, whose
// read end is returned in `out`; and, where `writeEnd` is given, the write end too, so
// that the test can see when the pipe is full (it must close it before it drains).
pid_t Start(int in, int& out, const std::vector<std::string>& params,
            const std::vector<int>& ignored = {}, bool nonBlocking = false,
            int* writeEnd = nullptr) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  if (nonBlocking) fcntl(pipeEnds[1], F_SETFL, fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK);
  const pid_t pid = StartProgram(params, in, pipeEnds[1], ignored);
  if (writeEnd != nullptr) {
    *writeEnd = pipeEnds[1];
  } else {
    close(pipeEnds[1]);
  }
  out = pipeEnds[0];
  return pid;
}

std::string Drain(int fd) {
  std::string got;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

// The offset of the program's standard input, as the kernel shows it; -1 if gone.
long InputOffset(pid_t pid) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/0");
  std::string key;
  long pos = -1;
  while (info >> key) {
    if (key == "pos:") {
      info >> pos;
      break;
    }
  }
  return pos;
}

// The pipe to the reader has no room left (`writeEnd` is not writable) and the program
// sleeps: with a file as its input, it can only be waiting for the reader (natively the
// kernel says so: in a call, and not in read).
bool WaitsForItsReader(pid_t pid, int writeEnd) {
  pollfd p{writeEnd, POLLOUT, 0};
  if (poll(&p, 1, 0) != 0 || ProcessState(pid) != 'S') return false;
  if (Emulated()) return true;
  const long call = SleepingIn(pid);
  return call >= 0 && call != SYS_read;
}

// The program sleeps waiting for input that does not come.
bool WaitsForInput(pid_t pid) {
  return ProcessState(pid) == 'S' && (Emulated() || SleepingIn(pid) == SYS_ppoll);
}

// True when the program has ended within twenty seconds, with its status in `status`;
// otherwise it is killed, so that a fault cannot leave the suite waiting.
bool EndsSoon(pid_t pid, int& status) {
  if (Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return true;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// Each row sends its signals in turn while nobody drains the output. The first only
// stops the reading: the echo of what was read goes out in full once the reader comes,
// and the run ends by that signal. One after it ends the run at once, by that signal,
// with nobody reading, whether the write waits in write or, with the output left
// non-blocking, in poll. A signal ignored at the start, as under nohup, stays ignored.
TEST(Interrupt, EverythingReadGoesOutAndTheSignalEndsTheRun) {
  const std::string path = "/tmp/tarnquell-interrupt-" + std::to_string(getpid());
  // Removed however the test ends, a failed assertion included.
  struct Removed {
    const std::string& Path;
    ~Removed() { unlink(Path.c_str()); }
  } removed{path};
  std::string input;
  for (int i = 0; i < 300000; ++i) {
    input += "line " + std::to_string(i) + (i % 50 ? " fine\n" : " error\n");
  }
  std::ofstream(path, std::ios::binary) << input;
  struct Row {
    std::vector<int> Sent;
    std::vector<int> Ignored;
    bool NonBlocking;
    int EndedBy;
    bool WholeEcho;  // else the run ends before the echo is out, without a reader
  };
  const Row rows[] = {
      {{SIGINT}, {}, false, SIGINT, true},
      {{SIGTERM}, {}, true, SIGTERM, true},
      {{SIGHUP}, {}, false, SIGHUP, true},
      {{SIGHUP, SIGTERM}, {SIGHUP}, false, SIGTERM, true},
      {{SIGINT, SIGHUP}, {SIGHUP}, true, SIGINT, true},
      {{SIGINT, SIGTERM}, {}, false, SIGTERM, false},
      {{SIGINT, SIGTERM}, {}, true, SIGTERM, false},
      {{SIGINT, SIGINT}, {}, false, SIGINT, false},
      {{SIGTERM, SIGHUP}, {}, true, SIGHUP, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.Sent) + " ignored " +
                 ::testing::PrintToString(row.Ignored) + (row.NonBlocking ? " non-blocking" : ""));
    // Behind an emulator a signal is taken by the emulator first, and the kernel cannot
    // tell when the program has seen it: only one at a time is sent there.
    if (Emulated() && row.Sent.size() - row.Ignored.size() > 1) continue;
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    int out = -1, full = -1;
    const pid_t pid = Start(in, out, {"error", "/R"}, row.Ignored, row.NonBlocking, &full);
    ASSERT_GT(pid, 0);
    close(in);
    ASSERT_TRUE(Eventually([&] { return WaitsForItsReader(pid, full); }));
    const long offset = InputOffset(pid);
    ASSERT_GT(offset, 0);
    ASSERT_LT(offset, static_cast<long>(input.size()));
    for (std::size_t i = 0; i < row.Sent.size(); ++i) {
      kill(pid, row.Sent[i]);
      if (i + 1 == row.Sent.size()) break;
      // The signal taken, the program waits for its reader again before the next.
      ASSERT_TRUE(Eventually([&] {
        return (Emulated() || !SignalPending(pid, row.Sent[i])) && WaitsForItsReader(pid, full);
      }));
    }
    close(full);
    int status = 0;
    // Without a reader, only a run that ends at once ends at all; with one, it must end.
    bool ended = row.WholeEcho || EndsSoon(pid, status);
    const std::string got = Drain(out);
    close(out);
    if (row.WholeEcho) ended = EndsSoon(pid, status);
    EXPECT_TRUE(ended);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), row.EndedBy);
    const std::string echoed = EchoOf(input.substr(0, static_cast<std::size_t>(offset)));
    if (row.WholeEcho) {
      EXPECT_TRUE(SameBytes(got, echoed));
    } else {
      EXPECT_LT(got.size(), echoed.size());
      EXPECT_TRUE(SameBytes(got, echoed.substr(0, got.size())));
    }
  }
}

// What arrives on `fd` until it holds `want` bytes, or twenty seconds pass, or it ends.
std::string ReadUntil(int fd, std::size_t want) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (got.size() < want && poll(&p, 1, 20000) == 1) {
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// A process that sleeps in a process group of its own until it is killed; the group is
// formed before this returns.
pid_t Sleeper() {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    pause();
    _exit(0);
  }
  setpgid(pid, pid);
  EndWithTheTest(pid);
  return pid;
}

// The producer is quiet: what came has gone out, and the interrupt ends the run at once,
// with an open line left open. The run ends by the signal itself, not by sending it to
// its process group, where its neighbours in a pipeline (here a sleeper) would die too.
TEST(Interrupt, WhileTheInputIdles) {
  for (int signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    const pid_t neighbour = Sleeper();
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const pid_t pid = StartProgram({"error", "/R"}, in[0], pipeEnds[1], {}, neighbour);
    close(pipeEnds[1]);
    const int out = pipeEnds[0];
    close(in[0]);
    ASSERT_EQ(write(in[1], "one error\ntwo", 13), 13);
    EXPECT_EQ(ReadUntil(out, 16), "\xF9one error\r\n\xF9two");
    ASSERT_TRUE(Eventually([&] { return WaitsForInput(pid); }));
    kill(pid, signal);
    int status = 0;
    ASSERT_TRUE(EndsSoon(pid, status));
    EXPECT_EQ(Drain(out), "");
    close(out);
    close(in[1]);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(waitpid(neighbour, &status, WNOHANG), 0);  // still there
    kill(neighbour, SIGKILL);
    waitpid(neighbour, &status, 0);
  }
}

}  // namespace
