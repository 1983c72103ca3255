// The program between two pipes, as in `make | tarnquell error | tee build.log`: the
// lines it has finished must reach the next program while the producer is quiet, not
// when the buffer fills or the input ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
