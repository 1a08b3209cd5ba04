// The Files tab as a user meets it: start to the first frame with the tree's top level on
// screen, opening or closing one folder with 10,000 rows already open, and one frame of the
// tree and the preview.
//
//   files_tab_bench --first-frame QUOR_BINARY DIR [RUNS]
//       Whole-process figures: the real binary started in a pseudo-terminal (120x40) in DIR,
//       timed until every top-level name of DIR has been written to the terminal, against
//       `git status --porcelain` in DIR, alternating runs; medians and their ratio.
//   files_tab_bench [gbench flags]
//       In-process benchmarks on QUOR_BENCH_REPO (default build/synth/repo: the synthetic
//       repository, read only): the App with its real workers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "ui/files/files_view.h"
#include "ui/screen.h"
#include "ui/tabs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace tui = quor::tui;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// ---------------------------------------------------------------------------------------
// Whole process

// The names the tree's top level shows (everything but .git).
std::vector<std::string> top_level_names(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name != ".git") out.push_back(std::move(name));
  }
  return out;
}

// Starts `program` in a new pseudo-terminal of 120x40 in `dir`; returns the child and the
// master side (non-blocking), or pid -1.
std::pair<pid_t, int> spawn_in_pty(const std::string& program, const std::string& dir, const std::string& home) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {-1, -1};
  const char* slave_name = ptsname(master);
  winsize ws{};
  ws.ws_col = 120;
  ws.ws_row = 40;
  ioctl(master, TIOCSWINSZ, &ws);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name, O_RDWR);
    if (slave < 0) _exit(127);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const std::string home_var = "HOME=" + home;
    char* env[] = {const_cast<char*>("TERM=xterm-256color"), const_cast<char*>(home_var.c_str()),
                   const_cast<char*>("LANG=C.UTF-8"), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), env);
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return {pid, master};
}

// Milliseconds from start until every name has been written, answering the background and
// device-attributes queries as a terminal does; -1 on timeout.
double first_tree_frame_ms(const std::string& quor, const std::string& dir, const std::string& home,
                           const std::vector<std::string>& names) {
  const auto t0 = Clock::now();
  auto [pid, master] = spawn_in_pty(quor, dir, home);
  if (pid < 0) return -1;
  std::string out;
  double ms = -1;
  bool answered = false;
  while (ms_since(t0) < 10'000) {
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 50);
    char buf[65536];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    if (!answered && out.find("\x1b[c") != std::string::npos) {
      const std::string reply = "\x1b]11;rgb:1e1e/1e1e/2828\x1b\\\x1b[?62;22c";
      (void)!write(master, reply.data(), reply.size());
      answered = true;
    }
    if (std::all_of(names.begin(), names.end(),
                    [&](const std::string& s) { return out.find(s) != std::string::npos; })) {
      ms = ms_since(t0);
      break;
    }
    if (n == 0) break;
  }
  (void)!write(master, "q", 1);
  for (int i = 0; i < 100; ++i) {
    char buf[4096];
    while (read(master, buf, sizeof buf) > 0) {}
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(master);
  return ms;
}

double git_status_ms(const std::string& dir) {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execlp("git", "git", "status", "--porcelain", static_cast<char*>(nullptr));
    _exit(127);
  }
  waitpid(pid, nullptr, 0);
  return ms_since(t0);
}

int run_first_frame(const std::string& quor_arg, const std::string& dir, int runs) {
  std::error_code ec;
  const std::string quor = fs::absolute(quor_arg, ec).string();  // the child starts in dir
  char tmpl[] = "/tmp/quor-files-bench-XXXXXX";
  const char* tmp = mkdtemp(tmpl);
  if (!tmp) return 1;
  const std::string home = tmp;
  const std::vector<std::string> names = top_level_names(dir);
  // Warm the page cache on both sides.
  first_tree_frame_ms(quor, dir, home, names);
  git_status_ms(dir);
  std::vector<double> ours, git;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(first_tree_frame_ms(quor, dir, home, names));
    git.push_back(git_status_ms(dir));
  }
  fs::remove_all(home, ec);
  if (std::find(ours.begin(), ours.end(), -1.0) != ours.end()) {
    std::fprintf(stderr, "the tree's top level never appeared\n");
    return 1;
  }
  const double o = median(ours), g = median(git);
  std::printf("top-level names: %zu, runs: %d\n", names.size(), runs);
  std::printf("start to first frame with the tree's top level: median %.1f ms\n", o);
  std::printf("git status --porcelain:                         median %.1f ms\n", g);
  std::printf("ratio: %.3f\n", o / g);
  return 0;
}

// ---------------------------------------------------------------------------------------
// In process

std::string bench_repo() {
  if (const char* r = std::getenv("QUOR_BENCH_REPO")) return r;
  return "build/synth/repo";
}

// Waits (draining results, as ticks do) until the tree's listing has been installed.
void wait_for_tree(quor::App& app) {
  while (app.files.file_tree_slot.in_flight) {
    app.drain_task_results();
    if (app.files.file_tree_slot.in_flight) std::this_thread::sleep_for(50us);
  }
}

// An App on the repository with folders opened breadth first until at least `rows` rows show.
std::unique_ptr<quor::App> app_with_rows(std::size_t rows) {
  auto app = std::make_unique<quor::App>(quor::Theme::dark(), quor::AppOptions{bench_repo(), {}});
  std::deque<fs::path> queue;
  for (const auto& e : app->files.tree.entries())
    if (e.is_dir) queue.push_back(e.path);
  std::size_t shown = app->files.tree.entries().size();
  std::error_code ec;
  while (shown < rows && !queue.empty()) {
    const fs::path dir = queue.front();
    queue.pop_front();
    app->files.tree.reveal(dir / "-");  // opens dir and its ancestors
    for (fs::directory_iterator it(app->root() / dir, ec), end; !ec && it != end; it.increment(ec)) {
      ++shown;
      if (it->is_directory(ec) && it->path().filename() != ".git") queue.push_back(dir / it->path().filename());
    }
  }
  app->files.refresh_file_tree();
  wait_for_tree(*app);
  return app;
}

// The open folder with the most rows below it (up to a tenth of all rows), so that a toggle
// moves many rows without emptying the list.
std::size_t pick_folder(const quor::App& app) {
  const auto& rows = app.files.tree.entries();
  std::size_t best = 0, best_size = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].is_expanded) continue;
    std::size_t j = i + 1;
    while (j < rows.size() && rows[j].depth > rows[i].depth) ++j;
    const std::size_t size = j - i - 1;
    if (size > best_size && size <= rows.size() / 10) {
      best = i;
      best_size = size;
    }
  }
  return best;
}

// The App made for the repository (repository opened, top level listed, workers started) and
// its first frame drawn at 120x40: the in-process part of the whole-process figure above.
void BM_StartToFirstFrame(benchmark::State& state) {
  tui::Buffer buf(tui::Rect{0, 0, 120, 40});
  for (auto _ : state) {
    quor::App app(quor::Theme::dark(), quor::AppOptions{bench_repo(), {}});
    buf.reset();
    tui::Frame frame(buf);
    quor::ui::render(frame, app, {});
    benchmark::DoNotOptimize(buf);
    state.PauseTiming();
    wait_for_tree(app);
    while (app.git.status_slot.in_flight) {
      app.drain_task_results();
      std::this_thread::sleep_for(1ms);
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ToggleFolderWith10kRows(benchmark::State& state) {
  auto app = app_with_rows(10'000);
  const std::size_t folder = pick_folder(*app);
  const std::string path = app->files.tree.entries().at(folder).path;
  const bool collapse = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    // Put the folder in the state the timed toggle starts from.
    app->files.tree.select(folder);
    if (app->files.tree.entries()[folder].is_expanded != collapse) {
      app->files.activate_selected();
      wait_for_tree(*app);
    }
    state.ResumeTiming();
    app->files.activate_selected();  // Enter: toggle and list again
    wait_for_tree(*app);
  }
  state.counters["rows_after"] = static_cast<double>(app->files.tree.entries().size());
  state.SetLabel((collapse ? "collapse " : "expand ") + path);
}
BENCHMARK(BM_ToggleFolderWith10kRows)->Arg(0)->Arg(1)->ArgNames({"collapse"})->Unit(benchmark::kMillisecond);

void BM_FrameTreeAndPreview200x60(benchmark::State& state) {
  auto app = app_with_rows(10'000);
  // A source file in the middle of the tree, previewed (coloured when small enough).
  const auto& rows = app->files.tree.entries();
  std::size_t pick = rows.size() / 2;
  for (std::size_t i = rows.size() / 2; i < rows.size(); ++i) {
    if (!rows[i].is_dir && rows[i].path.ends_with(".c")) {
      pick = i;
      break;
    }
  }
  app->files.click_row(pick);
  while (app->files.preview_slot.in_flight) app->drain_task_results();
  tui::Buffer buf(tui::Rect{0, 0, 200, 60});
  const bool whole = state.range(0) == 1;
  for (auto _ : state) {
    buf.reset();
    tui::Frame frame(buf);
    if (whole) {
      quor::ui::render(frame, *app, {});
    } else {
      app->hit_registry.clear();
      const quor::ui::BodyAreas areas{{0, 2, 200, 57}, {0, 2, 60, 57}, {60, 2, 140, 57}};
      quor::ui::files_view::render(frame, app->files, quor::ui::view_context(*app), areas);
    }
    benchmark::DoNotOptimize(buf);
  }
  state.SetLabel(app->files.preview.content ? app->files.preview.content->file_path +
                                                  (app->files.preview.content->highlighted ? " (coloured)" : "")
                                            : "no preview");
}
BENCHMARK(BM_FrameTreeAndPreview200x60)->Arg(0)->Arg(1)->ArgNames({"whole_frame"})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--first-frame") == 0)
    return run_first_frame(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 7);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
