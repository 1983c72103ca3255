// The child process on POSIX: fork and exec, with standard input from a file and the two
// output streams into files, so that no pipe can fill up and stall either side.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process.h"

namespace {

// The children started during the current test, ended as it ends: one that is still
// there is killed and reaped. One that the test has reaped is no child any more, so its
// number, which the system may have given another process since, is left alone.
std::vector<int> Children;

class EndChildren : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const int pid : Children) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    Children.clear();
  }
};

const bool Listening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndChildren);
  return true;
}();

std::string TempPath(const char* what) {
  std::string path = "/tmp/tarnquell-test-" + std::to_string(getpid()) + "-" + what;
  return path;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<std::string> ProgramCommand() {
  // CMake joins the words with '|', which no path here holds.
  std::vector<std::string> words;
  std::istringstream joined(TARNQUELL_COMMAND);
  for (std::string word; std::getline(joined, word, '|');) words.push_back(word);
  return words;
}

RunResult RunProgram(const std::vector<std::string>& params, std::string_view input) {
  const std::string in = TempPath("in"), out = TempPath("out"), err = TempPath("err");
  std::ofstream(in, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
  std::vector<char*> argv;
  std::vector<std::string> copies = ProgramCommand();
  copies.insert(copies.end(), params.begin(), params.end());
  for (std::string& p : copies) argv.push_back(p.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that a program that signals its group reaches only itself.
    setpgid(0, 0);
    const int fi = open(in.c_str(), O_RDONLY);
    const int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fi < 0 || fo < 0 || fe < 0) _exit(127);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  result.Out = Slurp(out);
  result.Err = Slurp(err);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

bool Emulated() { return ProgramCommand().size() > 1; }

void EndWithTheTest(int pid) { Children.push_back(pid); }

namespace {

std::string ProcFile(int pid, const char* name) {
  return Slurp("/proc/" + std::to_string(pid) + "/" + name);
}

}  // namespace

char ProcessState(int pid) {
  // "pid (name) S ...": the name may hold blanks and parentheses, the last ')' ends it.
  const std::string stat = ProcFile(pid, "stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

long SleepingIn(int pid) {
  const std::string call = ProcFile(pid, "syscall");
  if (call.empty() || call[0] < '0' || call[0] > '9') return -1;
  return std::strtol(call.c_str(), nullptr, 10);
}

bool SignalPending(int pid, int signal) {
  std::istringstream status(ProcFile(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    if ((mask >> (signal - 1) & 1) != 0) return true;
  }
  return false;
}

int StartProgram(const std::vector<std::string>& params, int in, int out,
                 const std::vector<int>& ignored, int group) {
  std::vector<std::string> words = ProgramCommand();
  words.insert(words.end(), params.begin(), params.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, group);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    for (int signal : ignored) std::signal(signal, SIG_IGN);
    dup2(in, 0);
    dup2(out, 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  EndWithTheTest(pid);
  return pid;
}
