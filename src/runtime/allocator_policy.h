#pragma once
// The C allocator's settings for a long-running process, applied once at start-up.
//
// glibc gives each new thread a heap ("arena") of its own, up to eight per core, and keeps what is
// freed inside each heap for that heap's later requests. Freeing a block that had a mapping of its
// own also raises glibc's mmap threshold to that block's size (up to 32 MiB), so from then on
// decoded frames, upload buffers and the software rasteriser's memory are carved out of those heaps
// too. Across dozens of threads each heap settles at its own high-water mark: the resident memory
// of a long editing session creeps up while the memory in use stays flat. Capping the number of
// heaps makes the threads reuse each other's freed space, and large blocks stay in the heaps
// instead of being mapped and unmapped (with a page fault for every page) on every frame.

namespace velto {

// The most heaps glibc may make for the whole process, the main one included.
inline constexpr int kAllocatorArenas = 4;

// Caps the heaps at kAllocatorArenas. Call first in main: the cap only holds when set before the
// process has made more than a few heaps (glibc fixes its own limit then). Returns false when the
// allocator refused the setting (or is not glibc's); the process runs on as before.
bool apply_allocator_policy() noexcept;

}  // namespace velto
