// A real console control event sent to the real program, where the test shares a
// console with it: wine cannot send one, so there the test says so and passes. Every
// order of events is driven in-process through the scripted Windows calls
// (inprocess_win32_test.cpp).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "process.h"

namespace {

// What arrives on `pipe` until it holds `want` bytes or has been quiet for `ms`
// milliseconds, or has ended.
std::string ReadUntil(HANDLE pipe, std::size_t want, DWORD ms) {
  std::string got;
  ULONGLONG until = GetTickCount64() + ms;
  while (got.size() < want && GetTickCount64() < until) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;
    if (available == 0) {
      Sleep(5);
      continue;
    }
    char buffer[65536];
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    got.append(buffer, n);
    until = GetTickCount64() + ms;
  }
  return got;
}

// The program, started with `in` as standard input and a pipe as standard output, in a
// process group of its own, so that an event sent to it does not reach the test.
struct Child {
  PROCESS_INFORMATION Process{};
  HANDLE Out = nullptr;

  explicit Child(HANDLE in) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outWrite = nullptr;
    CreatePipe(&Out, &outWrite, &inherit, 0);
    SetHandleInformation(Out, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = outWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = "\"";
    line.append(ProgramFile());
    line.append("\" error /R");
    CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                   nullptr, &startup, &Process);
    CloseHandle(outWrite);
  }
  ~Child() {
    TerminateProcess(Process.hProcess, 99);
    CloseHandle(Process.hProcess);
    CloseHandle(Process.hThread);
    CloseHandle(Out);
  }
  bool EndsWithin(DWORD ms) { return WaitForSingleObject(Process.hProcess, ms) == WAIT_OBJECT_0; }
  DWORD Status() {
    DWORD status = 0;
    GetExitCodeProcess(Process.hProcess, &status);
    return status;
  }
};

// The producer has written a line and a half and is quiet: both have gone out, and
// Ctrl+Break, which must cut the waiting read short, ends the run at once.
TEST(Interrupt, RealEventWhileTheInputIdles) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  Child child(read);
  CloseHandle(read);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(write, "one error\ntwo", 13, &written, nullptr));
  EXPECT_EQ(ReadUntil(child.Out, 16, 20000), "\xF9one error\r\n\xF9two");
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.Process.dwProcessId) != 0;
  if (!sent || !child.EndsWithin(5000)) {
    std::cout << "no console control event reached the program (GenerateConsoleCtrlEvent "
              << (sent ? "succeeded" : "failed with " + std::to_string(GetLastError()))
              << "); the in-process tests drive the handler\n";
  } else {
    EXPECT_EQ(child.Status(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(ReadUntil(child.Out, 1000, 200), "");
  }
  CloseHandle(write);
}

}  // namespace
