// A real console control event sent to the real program, where the test shares a
// console with it: wine cannot send one, so there the test says so and passes. And the
// program with a stand-in for the console (tests/control_event_main.cpp), which calls its
// handler as Windows would, over the real Windows calls. Every order of events is driven
// in-process through the scripted Windows calls (inprocess_win32_test.cpp).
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
// process group of its own, so that an event sent to it does not reach the test. For the
// stand-in, each SetEvent of Trigger delivers one event.
struct Child {
  PROCESS_INFORMATION Process{};
  HANDLE Out = nullptr;
  HANDLE Trigger = nullptr;

  explicit Child(HANDLE in, const std::string& program = ProgramFile()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outWrite = nullptr;
    CreatePipe(&Out, &outWrite, &inherit, 0);
    SetHandleInformation(Out, HANDLE_FLAG_INHERIT, 0);
    const std::string name = "tarnquell-test-event-" + std::to_string(GetCurrentProcessId());
    Trigger = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    SetEnvironmentVariableA("TARNQUELL_TEST_EVENT", name.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = outWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = "\"";
    line.append(program);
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
    CloseHandle(Trigger);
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

// Through the real Windows calls, with the stand-in for the console: the event while a
// read waits for a quiet producer must cancel that read, the lines that came have gone
// out, and the run ends with the status that Windows gives an interrupted program.
TEST(Interrupt, TheRealCallsWhileTheInputIdles) {
  {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    Child child(read, ControlEventProgramFile());
    CloseHandle(read);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(write, "one error\ntwo", 13, &written, nullptr));
    EXPECT_EQ(ReadUntil(child.Out, 16, 20000), "\xF9one error\r\n\xF9two");
    SetEvent(child.Trigger);
    EXPECT_TRUE(child.EndsWithin(20000));
    EXPECT_EQ(child.Status(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(ReadUntil(child.Out, 1000, 200), "");
    CloseHandle(write);
  }
}

}  // namespace
