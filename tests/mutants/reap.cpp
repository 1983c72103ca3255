// Runs a command with a time limit, and when it ends, or its time is up, ends every
// process it left behind as well: the planted faults' suites start programs in process
// groups of their own and stop some of them on purpose, and a suite killed for hanging
// would leave those behind, paused, for the rest of the run. As the children's
// subreaper, this program inherits each orphan of the command, however far down it was
// started, and kills them all before it exits.
//
//   reap SECONDS COMMAND [ARGUMENT...]
//
// Exits with the command's status, 128 + the signal that ended it, or 124 when its time
// was up (as timeout(1) does).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// The processes whose parent is this one: the command, and the orphans handed to us.
int KillChildren() {
  int found = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  const std::string me = std::to_string(getpid());
  while (const dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '0' || name[0] > '9') continue;
    const std::string path = std::string("/proc/") + name + "/stat";
    FILE* stat = std::fopen(path.c_str(), "r");
    if (stat == nullptr) continue;
    char line[1024] = {};
    const std::size_t n = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    line[n] = '\0';
    // The name in parentheses may hold blanks; the parent's id is the second field after it.
    const char* after = std::strrchr(line, ')');
    char state = 0;
    int parent = 0;
    if (after == nullptr || std::sscanf(after + 1, " %c %d", &state, &parent) != 2) continue;
    if (std::to_string(parent) != me) continue;
    ++found;
    kill(std::atoi(name), SIGKILL);
  }
  closedir(proc);
  return found;
}

void ReapAll() {
  // Killing a child hands us its own children, so the sweep goes on until none is left;
  // the waits never block, since a child may come to us just after a sweep has looked.
  while (true) {
    KillChildren();
    pid_t done;
    while ((done = waitpid(-1, nullptr, WNOHANG)) > 0) {
    }
    if (done < 0 && errno == ECHILD) return;
    usleep(10000);
  }
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: reap SECONDS COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const double limit = std::atof(argv[1]);
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("reap: prctl");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("reap: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("reap: exec");
    _exit(127);
  }
  const double until = Now() + limit;
  int status = 0;
  bool timedOut = false;
  // Orphans that end on their own before the command are reaped as they come too.
  for (bool running = true; running;) {
    int any = 0;
    pid_t done;
    while ((done = waitpid(-1, &any, WNOHANG)) > 0) {
      if (done == child) {
        status = any;
        running = false;
      }
    }
    if (running && Now() > until) {
      timedOut = true;
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      running = false;
    }
    if (running) usleep(20000);
  }
  ReapAll();
  if (timedOut) {
    std::fprintf(stderr, "reap: %s ran out of its %g seconds\n", argv[2], limit);
    return 124;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
