// The Graph tab's memory as the program lives it: the App with its workers on a repository,
// the tab visited, 5,000 commits scrolled through, the whole history loaded and reloaded
// twice, then the tab left (which keeps the first page). Resident memory after each step, next
// to the state before the first visit; with QUOR_BENCH_MSTATS set, the allocator's own account after the last step.
//
//   graph_program_bench --memory REPO CACHE
//        CACHE: the folder of the history cache ("-": none). Next to `git log --all
//        --date-order --format=%H`'s peak resident memory, measured in the same run.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench_util.h"
#include "input/modes.h"
#include "tui/terminal.h"

namespace {

using namespace quor;
using bench::Clock;
using bench::ms_since;
using bench::tick_until;

// The peak resident memory of `git log --all --date-order --format=%H` in REPO, in KiB.
long git_log_peak_kib(const std::string& root) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
    ::execlp("git", "git", "-C", root.c_str(), "log", "--all", "--date-order", "--format=%H",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) return 0;
  return ru.ru_maxrss;
}

void press(App& app, char32_t c) {
  app.ctx().next_input_batch();
  input::handle_event(term::Event{term::KeyEvent::character(c)}, app);
}

bool idle(const App& app) {
  const GraphTab& g = app.graph;
  return !g.graph_slot.in_flight && !g.page_slot.in_flight && !g.commit_detail_slot.in_flight;
}

int run_memory(const std::string& root, const std::string& cache) {
  AppOptions options{root, {}, true};
  if (cache != "-") options.history_cache = cache;
  auto app = std::make_unique<App>(Theme::dark(), options);
  auto t = Clock::now();
  auto step = [&](const char* what) {
    std::printf("  %-36s %9.1f ms  rows %7zu  rss %7ld KiB  anon %7ld KiB\n", what, ms_since(t),
                app->graph.git_graph.rows.size(), bench::status_kib("VmRSS"), bench::status_kib("RssAnon"));
    std::fflush(stdout);
    t = Clock::now();
  };
  if (!tick_until(
          *app, [&] { return app->git.status_slot.generation > 0 && !app->git.status_slot.in_flight; },
          std::chrono::seconds(300))) {
    std::fprintf(stderr, "the first status did not arrive\n");
    return 1;
  }
  // As a person does: the program has started and shown its first screen before the key.
  const auto calm = Clock::now() + std::chrono::seconds(2);
  (void)tick_until(*app, [&] { return Clock::now() >= calm; });
  step("before the Graph tab");
  app->set_active_tab(Tab::Graph);
  if (!tick_until(
          *app, [&] { return !app->graph.git_graph.rows.empty(); }, std::chrono::seconds(300))) {
    std::fprintf(stderr, "no rows arrived\n");
    return 1;
  }
  step("first rows shown");
  if (!tick_until(
          *app, [&] { return app->graph.git_graph.rows.size() >= 500 && idle(*app); }, std::chrono::seconds(300))) {
    std::fprintf(stderr, "the first page did not arrive\n");
    return 1;
  }
  step("first page, exact order, detail");
  while (app->graph.git_graph.rows.size() < 5000 && !app->graph.git_graph.complete) {
    press(*app, U'G');  // the last loaded row: the next page is asked for
    if (!tick_until(*app, [&] { return idle(*app); })) return 1;
  }
  step("scrolled to 5,000");
  press(*app, U'A');
  if (!tick_until(
          *app, [&] { return app->graph.git_graph.complete && idle(*app); }, std::chrono::seconds(600))) {
    std::fprintf(stderr, "the whole history did not load\n");
    return 1;
  }
  step("whole history loaded");
  // A reload with the whole history shown reads it all again; its memory must not stay twice.
  for (const char* what : {"reloaded (r), whole history", "reloaded again"}) {
    press(*app, U'r');
    if (!tick_until(
            *app, [&] { return idle(*app); }, std::chrono::seconds(600))) {
      std::fprintf(stderr, "the reload did not finish\n");
      return 1;
    }
    step(what);
  }
  press(*app, U'g');
  app->set_active_tab(Tab::Files);
  if (!tick_until(*app, [&] { return app->graph.git_graph.rows.size() <= 500 && idle(*app); })) return 1;
  step("tab left (pages dropped)");
  if (std::getenv("QUOR_BENCH_MSTATS")) malloc_stats();
  app.reset();
  std::printf("  git log --all --date-order peak: %ld KiB\n", git_log_peak_kib(root));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) return run_memory(argv[2], argv[3]);
  std::fprintf(stderr, "usage: graph_program_bench --memory REPO CACHE\n");
  return 2;
}
