/*
 * Builds a shell script that starts two sleeping processes and waits, then reads back the pids it
 * records, waits for a process to vanish, or reads a parent pid from /proc.
 */
#include "hung_program.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace velto::testing {

namespace fs = std::filesystem;

std::string hanging_program(const fs::path& pids) {
  const std::string p = pids.string();
  // Each pid is written to a .tmp file and renamed only once both are written, so started_pids
  // never reads a half-written pid.
  return "#!/bin/sh\n"
         "setsid sleep 300 & echo $! > " + p + "/session.tmp\n"
         "sleep 300 & echo $! > " + p + "/group.tmp\n"
         "mv " + p + "/session.tmp " + p + "/session; mv " + p + "/group.tmp " + p + "/group\n"
         "wait\n";
}

std::vector<pid_t> started_pids(const fs::path& pids) {
  for (int i = 0; i < 600 && !(fs::exists(pids / "session") && fs::exists(pids / "group")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<pid_t> found;
  for (const char* name : {"session", "group"}) {
    pid_t pid = 0;
    std::ifstream(pids / name) >> pid;
    if (pid > 0) found.push_back(pid);
  }
  return found;
}

bool ended(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    // A zombie still answers signal 0, so only ESRCH counts as gone.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  return false;
}

pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The process name may hold spaces or ')', so parsing starts after the last ')': "12 (sh) S 7
  // ..." gives state S and parent 7.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 1));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

}  // namespace velto::testing
