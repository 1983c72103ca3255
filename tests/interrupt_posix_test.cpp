// Interrupts sent to the real program: SIGINT, SIGTERM or SIGHUP while its reader has
// stopped reading must still bring out the echo of every byte it read, and then end it
// by that signal; and an interrupt while the input idles ends it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bytes.h"
#include "process.h"

namespace {


// Starts the program with `in` as standard input and a pipe as standard output, whose
// read end is returned in `out`.
pid_t Start(int in, int& out, const std::vector<std::string>& params,
            const std::vector<int>& ignored = {}) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = StartProgram(params, in, pipeEnds[1], ignored);
  close(pipeEnds[1]);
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

// True when the program has ended within ten seconds, with its status in `status`;
// otherwise it is killed, so that a fault cannot leave the suite waiting.
bool EndsSoon(pid_t pid, int& status) {
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// Each row sends its signals in turn while nobody drains the output. A second interrupt
// while the echo still waits for its reader ends the run at once, by that signal; and a
// signal ignored at the start, as under nohup, stays ignored.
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
    int EndedBy;
    bool WholeEcho;  // else the run ends before the echo is out, without a reader
  };
  const Row rows[] = {
      {{SIGINT}, {}, SIGINT, true},
      {{SIGTERM}, {}, SIGTERM, true},
      {{SIGHUP}, {}, SIGHUP, true},
      {{SIGHUP, SIGTERM}, {SIGHUP}, SIGTERM, true},
      {{SIGINT, SIGTERM}, {}, SIGTERM, false},
      {{SIGINT, SIGINT}, {}, SIGINT, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.Sent) + " ignored " +
                 ::testing::PrintToString(row.Ignored));
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    int out = -1;
    const pid_t pid = Start(in, out, {"error", "/R"}, row.Ignored);
    ASSERT_GT(pid, 0);
    close(in);
    // Nobody drains the output, so the program soon waits to write; then its input's
    // offset stands still and tells how much it has read.
    long offset = -2, last = -3;
    for (int i = 0; i < 400 && (offset != last || offset <= 0); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      last = offset;
      offset = InputOffset(pid);
    }
    ASSERT_GT(offset, 0);
    ASSERT_LT(offset, static_cast<long>(input.size()));
    for (int signal : row.Sent) {
      kill(pid, signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int status = 0;
    if (!row.WholeEcho) {
      EXPECT_TRUE(EndsSoon(pid, status));
    }
    const std::string got = Drain(out);
    close(out);
    if (row.WholeEcho) waitpid(pid, &status, 0);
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

// The producer is quiet: what came has gone out, and the interrupt ends the run at once,
// with an open line left open.
TEST(Interrupt, WhileTheInputIdles) {
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  int out = -1;
  const pid_t pid = Start(in[0], out, {"error", "/R"});
  close(in[0]);
  ASSERT_EQ(write(in[1], "one error\ntwo", 13), 13);
  std::string got;
  pollfd p{out, POLLIN, 0};
  while (got.size() < 16 && poll(&p, 1, 20000) == 1) {
    char buffer[64];
    const ssize_t n = read(out, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "\xF9one error\r\n\xF9two");
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_TRUE(EndsSoon(pid, status));
  EXPECT_EQ(Drain(out), "");
  close(out);
  close(in[1]);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
