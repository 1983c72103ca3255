// The child process on Windows: CreateProcess with a raw command line, standard input
// from a file (or a pipe) and the two output streams into files.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fstream>
#include <iterator>

#include "process.h"

namespace {

// The program is built one folder above the test program, the one with limited memory
// and the one with a stand-in for the console beside it.
std::string TestProgram(const char* name) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  return path.erase(path.find_last_of("\\/") + 1) + name;
}

std::string ProgramPath(bool limited) {
  if (limited) return TestProgram("tarnquell_limited.exe");
  std::string path = TestProgram("");
  path.erase(path.size() - 1);
  path.erase(path.find_last_of("\\/") + 1);
  return path + "tarnquell.exe";
}

std::string TempPath(const char* what) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "tarnquell-test-" + std::to_string(GetCurrentProcessId()) + "-" + what;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The write end of a pipe whose read end is already closed.
HANDLE ClosedPipe() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  CreatePipe(&read, &write, &inherit, 0);
  CloseHandle(read);
  return write;
}

// The read end of a pipe that holds all of `input` and whose writer has closed, as a
// script's `producer |` leaves it at the end. `input` must fit in the pipe.
HANDLE FilledPipe(std::string_view input) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  CreatePipe(&read, &write, &inherit, 1 << 16);
  DWORD written = 0;
  WriteFile(write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  CloseHandle(write);
  return read;
}

constexpr int PipedInput = -2;  // for Run: no stream fails, input comes from a pipe

RunResult Run(std::string_view tail, std::string_view input, int broken, bool limited = false) {
  const std::string in = TempPath("in"), out = TempPath("out"), err = TempPath("err");
  std::ofstream(in, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
  std::string line = "\"";
  line.append(ProgramPath(limited));
  line.append("\"");
  line.append(tail);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = broken == UnreadableInput ? Open(in, GENERIC_WRITE, OPEN_EXISTING)
                       : broken == PipedInput    ? FilledPipe(input)
                                                 : Open(in, GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = broken == UnwritableOutput   ? Open(out, GENERIC_READ, CREATE_ALWAYS)
                       : broken == ClosedPipeOutput ? ClosedPipe()
                                                    : Open(out, GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = Open(err, GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  RunResult result;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    result.Status = static_cast<int>(status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  result.Out = Slurp(out);
  result.Err = Slurp(err);
  DeleteFileA(in.c_str());
  DeleteFileA(out.c_str());
  DeleteFileA(err.c_str());
  return result;
}

}  // namespace

std::string ProgramFile() { return ProgramPath(false); }

std::string ControlEventProgramFile() { return TestProgram("tarnquell_control.exe"); }

RunResult RunRawCommandLine(std::string_view tail, std::string_view input) {
  return Run(tail, input, -1);
}

RunResult RunWithLimitedMemory(std::string_view tail, std::string_view input) {
  return Run(tail, input, -1, true);
}

RunResult RunWithPipedInput(std::string_view tail, std::string_view input) {
  return Run(tail, input, PipedInput);
}

RunResult RunWithBrokenStream(std::string_view tail, std::string_view input, BrokenStream broken) {
  return Run(tail, input, broken);
}

std::string SystemText(BrokenStream broken) {
  const std::string path = TempPath("broken");
  HANDLE h = broken == ClosedPipeOutput ? ClosedPipe()
             : broken == UnreadableInput ? Open(path, GENERIC_WRITE, CREATE_ALWAYS)
                                         : Open(path, GENERIC_READ, CREATE_ALWAYS);
  char byte = 'x';
  DWORD n = 0;
  const BOOL done = broken == UnreadableInput ? ReadFile(h, &byte, 1, &n, nullptr)
                                              : WriteFile(h, &byte, 1, &n, nullptr);
  const DWORD error = done ? ERROR_SUCCESS : GetLastError();
  CloseHandle(h);
  DeleteFileA(path.c_str());
  char text[512];
  std::string words(text, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, error, 0, text, sizeof text, nullptr));
  while (!words.empty() && std::string_view("\r\n .").find(words.back()) != std::string_view::npos) {
    words.pop_back();
  }
  return words;
}

// Each parameter in quotes: the splitting rules then give it back whole, blanks and all.
RunResult RunProgram(const std::vector<std::string>& params, std::string_view input) {
  std::string tail;
  for (const std::string& p : params) {
    tail.append(" \"");
    tail.append(p);
    tail.append("\"");
  }
  return RunRawCommandLine(tail, input);
}
