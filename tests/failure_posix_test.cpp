// Failures on the real binary, set up by the shell: a full disk, a pipe whose reader has
// gone, and standard input that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "bytes.h"
#include "process.h"

namespace {

struct ShellResult {
  int Status;
  std::string Err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `script` with $T the program and $IN a 4 MiB input, several lines of it matching;
// the script's own exit status is the result, its standard error file the message.
// The folder of the shell's files, made at the first use and removed when the tests end,
// so that runs of the suite (the planted faults run it again and again) leave nothing.
const std::string& ScratchDir() {
  struct Dir {
    std::string Path = "/tmp/tarnquell-fail-" + std::to_string(getpid());
    Dir() {
      std::filesystem::create_directories(Path);
      std::ofstream in(Path + "/in", std::ios::binary);
      for (int i = 0; i < 100000; ++i) in << "line " << i << (i % 100 ? " fine\n" : " error\n");
    }
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  };
  static const Dir dir;
  return dir.Path;
}

ShellResult Shell(const std::string& script) {
  const std::string& dir = ScratchDir();
  std::string program;
  for (const std::string& word : ProgramCommand()) program += (program.empty() ? "" : " ") + word;
  const std::string command = "T='" + program + "' IN='" + dir + "/in' ERR='" + dir +
                              "/err' setsid -w /bin/sh -c '" + script + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir + "/err")};
}

TEST(Failure, OutputThatCannotBeWritten) {
  struct Row {
    const char* Script;
    const char* Message;
  };
  const Row rows[] = {
      {"$T error <$IN >/dev/full 2>$ERR", "cannot write standard output: No space left on device"},
      {"$T error /R /V <$IN >/dev/full 2>$ERR", "cannot write standard output: No space left on device"},
      {"$T error /Q /R <$IN >/dev/full 2>$ERR", "cannot write standard output: No space left on device"},
      // Only the last flush writes anything here, and it is checked too.
      {"echo error | $T error /Q /R >/dev/full 2>$ERR", "cannot write standard output: No space left on device"},
      {"$T <$IN >/dev/full 2>$ERR", "cannot write standard output: No space left on device"},
      // The reader is gone before the output fills the pipe; no SIGPIPE, status 1.
      {"{ $T error <$IN 2>$ERR; echo $? >$ERR.status; } | true; exit $(cat $ERR.status)",
       "cannot write standard output: Broken pipe"},
      {"{ $T error /V <$IN 2>$ERR; echo $? >$ERR.status; } | true; exit $(cat $ERR.status)",
       "cannot write standard output: Broken pipe"},
      {"$T error >/dev/null >&- 2>$ERR <$IN", "cannot write standard output: Bad file descriptor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Script);
    const ShellResult r = Shell(row.Script);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, std::string("tarnquell: ") + row.Message + "\n");
  }
}

// A 300 MB line under /V, which holds each line whole, in 200 MB of address space: the
// lines before it are echoed and traced, the long one as far as it was held, then the
// one message and status 1.
TEST(Failure, MemoryThatRunsOut) {
  if (!TARNQUELL_ADDRESS_LIMITS) GTEST_SKIP() << "an address-space limit does not hold this build";
  const ShellResult r = Shell(
      "{ echo an error; head -c 300000000 /dev/zero | tr \"\\000\" x; echo; } |"
      " { ulimit -v 200000; $T error /V /R >$ERR.out 2>$ERR; }");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "tarnquell: out of memory\n");
  const std::string out = Slurp(ScratchDir() + "/err.out");
  const std::string before = "Tarnquell 1.0 starting: searching for...\r\n--> \"error\"\r\n\xF9"
                             "an error\r\nerror found in string \"an error\"\r\n\xF9";
  const std::size_t held = out.size() - std::min(out.size(), before.size());
  EXPECT_TRUE(SameBytes(out, before + std::string(held, 'x')));
  EXPECT_LT(held, std::size_t{300000000});
}

TEST(Failure, InputThatCannotBeRead) {
  const ShellResult dir = Shell("$T error </ >/dev/null 2>$ERR");
  EXPECT_EQ(dir.Status, 1);
  EXPECT_EQ(dir.Err, "tarnquell: cannot read standard input: Is a directory\n");
  const ShellResult closed = Shell("$T error /Q <&- 2>$ERR");
  EXPECT_EQ(closed.Status, 1);
  EXPECT_EQ(closed.Err, "tarnquell: cannot read standard input: Bad file descriptor\n");
  // The usage screen never reads its input, so input that cannot be read is no failure.
  const ShellResult usage = Shell("$T /Q </ >/dev/null 2>$ERR");
  EXPECT_EQ(usage.Status, 0);
  EXPECT_EQ(usage.Err, "");
}

}  // namespace
