// Several workers colouring at once, from their very first call: each thread builds its own
// grammar repository while the shared grammar index is built exactly once.
#include "highlight/highlight.h"
#include "highlight/repository.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace quor::highlight {
namespace {

struct Job {
  std::string path;
  std::vector<std::string> lines;
  bool dark;
};

std::vector<Job> jobs() {
  std::vector<Job> j;
  std::vector<std::string> cpp;
  for (int i = 0; i < 200; ++i) {
    cpp.push_back("int f" + std::to_string(i) + "(int x) { /* note " + std::to_string(i));
    cpp.push_back("   still */ return x * " + std::to_string(i) + "; } // 😀 done");
  }
  j.push_back({"src/a.cpp", cpp, true});
  j.push_back({"web/app.mjs", {"export const a = `t ${1}`;", "/* open", "close */ let b = 2;"}, false});
  j.push_back({"tools/run", {"#!/usr/bin/env python3", "def f():", "    return 'x'  # c"}, true});
  j.push_back({"Makefile", {"all: app", "\tcc -o app main.c"}, false});
  j.push_back({"notes.qqq", {"no grammar here"}, true});
  return j;
}

TEST(HighlightConcurrency, ThreadsColourIndependentlyAndAgree) {
  const std::vector<Job> work = jobs();
  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  std::vector<std::vector<std::optional<std::vector<TokenLine>>>> results(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      results[t].resize(work.size());
      // Each thread's repository is built before the start, so that the threads load their
      // first grammars at the same moment: that is when the libraries' shared state is set up.
      thread_repository();
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < work.size(); ++k) {
          // Threads walk the jobs in different orders so that different grammars run at once.
          std::size_t index = (k + static_cast<std::size_t>(t)) % work.size();
          const Job& job = work[index];
          auto r = highlight_file(job.path, job.lines, job.dark);
          if (round == 0) results[t][index] = std::move(r);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();

  for (std::size_t k = 0; k < work.size(); ++k) {
    auto expected = highlight_file(work[k].path, work[k].lines, work[k].dark);
    EXPECT_EQ(expected.has_value(), work[k].path != "notes.qqq");
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(results[t].size(), work.size());
      EXPECT_EQ(results[t][k], expected) << "thread " << t << ", " << work[k].path;
    }
  }
}

}  // namespace
}  // namespace quor::highlight
