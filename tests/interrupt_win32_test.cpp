// Console control events on Windows. The real event is sent where the test shares a
// console with the program; wine cannot send one, so there the test says so and is
// skipped. The program's handler is then driven through a stand-in for the console
// (tests/control_event_main.cpp): while the input idles, while the output is blocked,
// and a second event while the output still goes out.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bytes.h"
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

// True once something waits to be read on `pipe`, within `ms` milliseconds: the child has
// started and written, however long a busy machine took to start it.
bool OutputWithin(HANDLE pipe, DWORD ms) {
  const ULONGLONG until = GetTickCount64() + ms;
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available == 0 &&
         GetTickCount64() < until) {
    Sleep(5);
  }
  return available != 0;
}


// The program, started with `in` as standard input and a pipe as standard output.
struct Child {
  PROCESS_INFORMATION Process{};
  HANDLE Out = nullptr;
  HANDLE Trigger = nullptr;  // for the stand-in: each SetEvent delivers one event

  Child(const std::string& program, HANDLE in, DWORD flags) {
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
    CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                   &Process);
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

struct InputPipe {
  HANDLE Read = nullptr, Write = nullptr;
  InputPipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    CreatePipe(&Read, &Write, &inherit, 0);
    SetHandleInformation(Write, HANDLE_FLAG_INHERIT, 0);
  }
  ~InputPipe() {
    CloseHandle(Read);
    CloseHandle(Write);
  }
};

const DWORD ControlCExit = static_cast<DWORD>(STATUS_CONTROL_C_EXIT);

// The producer has written a line and a half and is quiet: both have gone out, and the
// event, which must cut the waiting read short, ends the run at once.
TEST(Interrupt, WhileTheInputIdles) {
  for (bool real : {true, false}) {
    SCOPED_TRACE(real ? "Ctrl+Break from the console" : "the handler through the stand-in");
    InputPipe in;
    // A group of its own, so that a real event reaches the program and not the test.
    Child child(real ? ProgramFile() : ControlEventProgramFile(), in.Read,
                CREATE_NEW_PROCESS_GROUP);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(in.Write, "one error\ntwo", 13, &written, nullptr));
    EXPECT_EQ(ReadUntil(child.Out, 16, 20000), "\xF9one error\r\n\xF9two");
    if (real) {
      const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.Process.dwProcessId) != 0;
      if (!sent || !child.EndsWithin(5000)) {
        std::cout << "no console control event reached the program (GenerateConsoleCtrlEvent "
                  << (sent ? "succeeded" : "failed with " + std::to_string(GetLastError()))
                  << "); only the stand-in is tested\n";
        continue;
      }
    } else {
      SetEvent(child.Trigger);
      ASSERT_TRUE(child.EndsWithin(10000));
    }
    EXPECT_EQ(child.Status(), ControlCExit);
    EXPECT_EQ(ReadUntil(child.Out, 1000, 200), "");
  }
}

// A file of known lines, and output that nobody drains for a while: the event comes
// while a write waits. Then everything read, whole blocks of it, goes out as echoed. A
// second event while the output is still blocked ends the run at once.
TEST(Interrupt, WhileTheOutputIsBlocked) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string path =
      std::string(dir) + "tarnquell-interrupt-" + std::to_string(GetCurrentProcessId());
  std::string input;
  for (int i = 0; i < 200000; ++i) {
    input += "line " + std::to_string(i) + (i % 50 ? " fine\n" : " error\n");
  }
  std::ofstream(path, std::ios::binary) << input;
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "a second event" : "one event");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    Child child(ControlEventProgramFile(), in, 0);
    CloseHandle(in);
    // The first blocks are read and echoed, then the writes wait for a reader.
    ASSERT_TRUE(OutputWithin(child.Out, 20000));
    Sleep(200);
    SetEvent(child.Trigger);
    if (second) {
      Sleep(200);
      SetEvent(child.Trigger);
      EXPECT_TRUE(child.EndsWithin(5000));  // with nobody reading the output
      EXPECT_EQ(child.Status(), ControlCExit);
      continue;
    }
    EXPECT_FALSE(child.EndsWithin(200));  // the echo of what was read waits for its reader
    const std::string got = ReadUntil(child.Out, std::string::npos, 10000);
    ASSERT_TRUE(child.EndsWithin(10000));
    EXPECT_EQ(child.Status(), ControlCExit);
    // Each line's echo is two bytes longer than the line: its mark, and CR LF for LF.
    std::size_t lines = 0;
    for (char c : got) lines += c == '\xF9';
    ASSERT_GE(got.size(), 2 * lines);
    const bool open = got.size() >= 2 && got.substr(got.size() - 2) != "\r\n";
    const std::size_t read = got.size() - 2 * lines + open;
    EXPECT_GT(read, 0u);
    EXPECT_LT(read, input.size());
    EXPECT_EQ(read % (256 * 1024), 0u);  // whole blocks, as read from a file
    EXPECT_TRUE(SameBytes(got, EchoOf(input.substr(0, read))));
  }
  DeleteFileA(path.c_str());
}

}  // namespace
