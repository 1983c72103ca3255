// Runs the built program as a child process with given parameters and standard input
// bytes, and hands back its standard output, standard error and exit status.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct RunResult {
  std::string Out;
  std::string Err;
  int Status = -1;
};

// Each parameter reaches the program as one argument. On POSIX the program runs in a
// process group of its own.
RunResult RunProgram(const std::vector<std::string>& params, std::string_view input);

// POSIX only: the words that start the program: its path, behind the emulator that runs
// it when the build is for another processor.
std::vector<std::string> ProgramCommand();

// POSIX only: starts the program with `params` and the descriptors `in` and `out` as its
// standard input and output, with the interrupts' default actions whatever the test
// program has (a shell's background job ignores SIGINT), but for the signals `ignored`,
// in the process group `group` (0: one of its own, so that a program that signals its
// group cannot reach the test). Descriptors that the child must not hold should be
// opened close-on-exec. Returns its process id.
int StartProgram(const std::vector<std::string>& params, int in, int out,
                 const std::vector<int>& ignored = {}, int group = 0);

// POSIX only: the child `pid`, which the test started, is killed when the test ends if it
// is still there, so that a test that fails before it has waited for its children leaves
// none behind (a stopped one would outlive the whole suite, and hold its pipes open).
// StartProgram sees to it for the programs it starts.
void EndWithTheTest(int pid);

// POSIX only: true when the program runs behind an emulator, whose own system calls and
// signal handling stand between the kernel and the program.
bool Emulated();

// POSIX only, what the kernel shows of a process that the test started: its state letter
// ('S' while it sleeps in a call, 0 once it is gone); the system call it sleeps in (-1
// while it runs, or where the kernel does not say); whether `signal` is still pending.
char ProcessState(int pid);
long SleepingIn(int pid);
bool SignalPending(int pid, int signal);

// POSIX only: polls `condition` until it holds or twenty seconds have passed; false then.
// A bound for a failing test, never a pause that a passing one relies on.
template <class Condition>
bool Eventually(Condition condition);

// Windows only: starts the program with `tail` after its quoted path as the raw command
// line, exactly as a script would hand it over.
RunResult RunRawCommandLine(std::string_view tail, std::string_view input);

// Windows only: the same with input from a pipe whose writer has closed it; at most
// 64 KiB of input.
RunResult RunWithPipedInput(std::string_view tail, std::string_view input);

// Windows only: the same, with the program whose allocations fail above 1 MiB.
RunResult RunWithLimitedMemory(std::string_view tail, std::string_view input);

// Windows only: the same with a standard stream that fails: output to a handle opened
// for reading only, to a pipe whose reader has gone, or input from a write-only handle.
enum BrokenStream { UnwritableOutput, ClosedPipeOutput, UnreadableInput };
RunResult RunWithBrokenStream(std::string_view tail, std::string_view input, BrokenStream broken);

// Windows only: the system's words for why a call on such a stream fails, as the test
// itself meets it, without the line end, blanks and dot that end them.
std::string SystemText(BrokenStream broken);

// Windows only: the path of the program under test, and of the same program with a
// stand-in for the console's control events (tests/control_event_main.cpp).
std::string ProgramFile();
std::string ControlEventProgramFile();

template <class Condition>
bool Eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
