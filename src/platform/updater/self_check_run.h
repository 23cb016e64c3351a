#pragma once
// Runs a newly unpacked program's self-check (self_check.h) and ends everything it started.
//
// The program runs under a small supervisor process, forked for this one check, that is a child
// subreaper (PR_SET_CHILD_SUBREAPER): every process the check starts, also one that leaves the
// check's process group or session with setsid(), re-parents to the supervisor when its own parent
// ends, and the supervisor's children are nothing but the check's. When the check ends, runs past
// its limit, or the caller cancels (or dies), the supervisor kills the check's process group and
// then each of its own children, over and over, until none is left. The program is started with
// LD_BIND_NOW=1, so a library that lacks a symbol it uses fails the check even when the program
// was linked to bind lazily, and with no other variable of the loader's (LD_*): it loads what its
// package holds, never a library that LD_LIBRARY_PATH or LD_PRELOAD of this process names.
//
// Blocking; call from a worker thread. A cancel is seen within about 10 ms.

#include <atomic>
#include <chrono>
#include <filesystem>

#include "base/result.h"

namespace velto::updater {

struct SelfCheckOptions {
  std::chrono::milliseconds limit{60000};
  const std::atomic<bool>* cancel = nullptr;  // set: the check is ended and reported cancelled
};

// Succeeds when `program --self-check` exits with status 0 within the limit. Fails with a text
// that says why otherwise: it could not start, its exit status or signal, the limit, a cancel.
Result<void> run_self_check(const std::filesystem::path& program, const SelfCheckOptions& options);

}  // namespace velto::updater
