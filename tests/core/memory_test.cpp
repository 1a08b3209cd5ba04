// Giving freed memory back: a heap left full of freed blocks between live ones (so the
// allocator cannot simply shrink its top) holds its pages until release_free_memory, which
// hands them back. The sanitizers bring allocators of their own, and other C libraries
// other ones: only glibc's is checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/memory.h"

namespace quor {
namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

long resident_anon_kib() {
  long kib = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "RssAnon:", 8) == 0) kib = std::strtol(line + 8, nullptr, 10);
    std::fclose(f);
  }
  return kib;
}

// 64 MiB in small blocks, each written, then all but every 64th freed: the live ones keep
// the freed runs between them from joining the heap's free end, as long-lived allocations
// made during a large job do.
std::vector<std::unique_ptr<char[]>> fill_and_free() {
  std::vector<std::unique_ptr<char[]>> blocks(256 * 1024);
  for (auto& b : blocks) {
    b = std::make_unique<char[]>(240);
    std::memset(b.get(), 1, 240);
  }
  std::vector<std::unique_ptr<char[]>> kept;
  for (std::size_t i = 0; i < blocks.size(); i += 64) kept.push_back(std::move(blocks[i]));
  blocks.clear();
  return kept;
}

TEST(Memory, FreedPagesGoBackToTheSystem) {
  // On the main thread's heap and on another thread's (the workers' case).
  for (bool other_thread : {false, true}) {
    SCOPED_TRACE(other_thread ? "another thread's heap" : "the main heap");
    std::vector<std::unique_ptr<char[]>> kept;
    if (other_thread) std::thread([&] { kept = fill_and_free(); }).join();
    else kept = fill_and_free();
    const long before = resident_anon_kib();
    ASSERT_GT(before, 0);
    memory::release_free_memory();
    const long after = resident_anon_kib();
    EXPECT_LT(after, before - 32 * 1024) << "KiB resident: " << before << " then " << after;
  }
}

#endif

}  // namespace
}  // namespace quor
