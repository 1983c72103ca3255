// The program between two pipes, as in `make | tarnquell error | tee build.log`, or with
// a terminal as its output: what it has been given must reach the next program or the
// screen while the producer is quiet, not when the buffer fills or the input ends; a
// prompt without a line end too, since someone may be waiting to answer it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "bytes.h"
#include "model.h"
#include "process.h"

namespace {

// What arrives on `fd` within `ms` milliseconds, up to `want` bytes.
std::string ReadFor(int fd, std::size_t want, int ms) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (got.size() < want && poll(&p, 1, ms) == 1) {
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(Output, FinishedLinesGoOutWhileTheInputIdles) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = StartProgram({"error", "/R"}, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  // The producer writes a line and then waits for it to come out at the far end; a
  // program that held it back would leave us waiting the whole generous limit.
  ASSERT_EQ(write(in[1], "one error\n", 10), 10);
  EXPECT_EQ(ReadFor(out[0], 12, 20000), "\xF9one error\r\n");
  ASSERT_EQ(write(in[1], "two", 3), 3);
  close(in[1]);
  EXPECT_EQ(ReadFor(out[0], 1000, 20000),
            "\xF9two\r\n\"error\" was (highest) found: (returning 1)\r\n");
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// A pseudo-terminal whose far end passes bytes as they are: its `Screen` end is what
// the user sees, its `Tty` end what the program writes to. Where none can be had (a
// chroot without /dev/pts), `Tty` stays -1 and `Failed` says which step failed.
struct Terminal {
  int Screen = -1, Tty = -1;
  std::string Failed;
  Terminal() {
    Screen = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Screen < 0) {
      Failed = std::string("posix_openpt: ") + std::strerror(errno);
      return;
    }
    if (grantpt(Screen) != 0 || unlockpt(Screen) != 0) {
      Failed = std::string("grantpt/unlockpt: ") + std::strerror(errno);
      return;
    }
    const char* name = ptsname(Screen);
    Tty = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (Tty < 0) {
      Failed = std::string(name != nullptr ? name : "ptsname") + ": " + std::strerror(errno);
      return;
    }
    termios raw{};
    if (tcgetattr(Tty, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(Tty, TCSANOW, &raw);
    }
  }
  ~Terminal() {
    if (Tty >= 0) close(Tty);
    if (Screen >= 0) close(Screen);
  }
};

TEST(Output, APromptShowsWhileTheProducerWaitsForAnAnswer) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "to a terminal" : "to a pipe");
    Terminal tty;
    // The pipe's case has run by now, and a skip keeps a failure of it.
    if (terminal && tty.Tty < 0) {
      GTEST_SKIP() << "no pseudo-terminal can be opened here: " << tty.Failed;
    }
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    if (terminal) {
      close(out[1]);
      out[1] = -1;
    }
    const int screen = terminal ? tty.Screen : out[0];
    const pid_t pid = StartProgram({"denied", "/R"}, in[0], terminal ? tty.Tty : out[1]);
    close(in[0]);
    if (terminal) {
      close(tty.Tty);  // the program holds it now
      tty.Tty = -1;
    } else {
      close(out[1]);
    }
    ASSERT_EQ(write(in[1], "Password: ", 10), 10);
    EXPECT_EQ(ReadFor(screen, 11, 20000), "\xF9Password: ");
    ASSERT_EQ(write(in[1], "secret\ndenied", 13), 13);
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(ReadFor(screen, 1000, 20000),
              "secret\r\n\xF9" "denied\r\n\"denied\" was (highest) found: (returning 1)\r\n");
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
}

// Everything that arrives on `fd` until its writers have all closed it.
std::string ReadToEnd(int fd) {
  std::string got;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

// A producer in a child process of its own, which writes `data` into `fd` and exits with
// status 0 once all of it has gone in; a broken pipe kills it, as it would kill a build.
pid_t StartProducer(int fd, const std::string& data, const std::vector<int>& close_in_child) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    for (int other : close_in_child) close(other);
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  EndWithTheTest(pid);
  return pid;
}

// Runs the program with `params` between a producer that writes `input` into a pipe, or
// a socket, and a pipe that the test reads to its end; the program's output and exit
// status must be those of `on` in the model, and the producer must have run to its end.
void ProducerRunsToItsEnd(const std::vector<std::string>& texts, const Model::Switches& on,
                          const std::vector<std::string>& switches, const std::string& input,
                          bool socket) {
  std::vector<std::string> params = texts;
  params.insert(params.end(), switches.begin(), switches.end());
  int wantStatus = 0;
  const std::string want = Model::Run(texts, on, input, wantStatus);
  int in[2], out[2];
  ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) : pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t producer = StartProducer(in[1], input, {in[0], out[0], out[1]});
  close(in[1]);
  const pid_t pid = StartProgram(params, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  EXPECT_TRUE(SameBytes(ReadToEnd(out[0]), want));
  close(out[0]);
  int status = 0, produced = 0;
  waitpid(pid, &status, 0);
  waitpid(producer, &produced, 0);
  EXPECT_TRUE(WIFEXITED(produced) && WEXITSTATUS(produced) == 0) << "the producer ended by " << produced;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), wantStatus);
}

// A build that prints a stray 0x1A and goes on: the filter takes nothing after it, yet
// the build must run to its end, which it cannot if the pipe breaks under it, and the
// script must see the build's own status. More follows the mark than any pipe holds.
TEST(Input, AProducerRunsToItsEndAfterTheMark) {
  std::string after = "b.c:1: error: a finding after the mark\n";
  while (after.size() < (4u << 20)) after += "a line the producer writes on, with a warning\n";
  const std::string input = std::string("one warning\ntwo\x1a") + after;
  struct Row {
    std::vector<std::string> Switches;
    Model::Switches On;
  };
  const Row rows[] = {
      {{"/R"}, {false, true, false, false, false}},
      {{"/V"}, {false, false, false, false, true}},
      {{"/Q", "/N"}, {true, false, false, true, false}},
  };
  for (const Row& row : rows) {
    for (const bool socket : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(row.Switches) + (socket ? " from a socket" : " from a pipe"));
      ProducerRunsToItsEnd({"error", "warning"}, row.On, row.Switches, input, socket);
    }
  }
}

}  // namespace
