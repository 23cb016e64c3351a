#pragma once
// The C allocator's settings for a long-running process, applied once at start-up.
//
// glibc serves a block of at least its mmap threshold (128 KiB at start) with a mapping of its own,
// returned to the system on free. But freeing such a block raises the threshold to the block's
// size (up to 32 MiB), so from then on decoded frames, upload buffers and the software
// rasteriser's memory of that size are carved out of the per-thread heaps instead. Those heaps
// keep what was freed, and across dozens of threads each one grows to its own high-water mark: the
// resident memory of a long editing session creeps up while the memory in use stays flat. Fixing
// the threshold keeps large blocks in their own mappings for the process's life.

#include <cstddef>

namespace velto {

// Blocks of this size or more get a mapping of their own (glibc's starting threshold, kept).
inline constexpr std::size_t kLargeBlockBytes = 128 * 1024;

// Fixes the threshold at kLargeBlockBytes. Call early in main, before the threads start. Returns
// false when the allocator refused the setting (or is not glibc's); the process runs on as before.
bool apply_allocator_policy() noexcept;

}  // namespace velto
