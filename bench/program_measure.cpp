// Whole-program figures of the real binary in a pseudo-terminal, with a peer measured in the
// same run for scale:
//   - start to first frame (the title bar on screen), in a repository and outside one,
//     against `git status` in the same repository;
//   - an idle screen: CPU time over a period, as a share of one core, and the bytes written
//     to the terminal after the first frames have settled;
//   - the bytes of one full frame of each tab at 120x40, in the dark and the light palette.
//
//   program_measure QUOR_BINARY REPO [RUNS] [IDLE_SECONDS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// User + system CPU seconds of a process, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  auto close = line.rfind(')');
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  // After the command: state is field 3, utime field 14, stime field 15 (1-based overall).
  double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::stod(fields.at(11)) + std::stod(fields.at(12))) / ticks;
}

double first_frame_ms(const std::string& quor, const std::string& dir, const std::string& home) {
  auto t0 = Clock::now();
  auto s = quor::pty::PtySession::start(
      {.program = quor, .cwd = dir, .env = quor::pty::clean_env(home), .cols = 120, .rows = 40});
  if (!s || !s->wait_for_text(" quor ", 10s)) return -1;
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  s->send("q");
  s->wait_exit(5s);
  return ms;
}

double git_status_ms(const std::string& dir) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    freopen("/dev/null", "w", stdout);
    execlp("git", "git", "status", "--porcelain", static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void idle(const std::string& quor, const std::string& dir, const std::string& home, const char* keys, const char* label,
          int seconds) {
  auto s = quor::pty::PtySession::start(
      {.program = quor, .cwd = dir, .env = quor::pty::clean_env(home), .cols = 120, .rows = 40});
  if (!s || !s->wait_for_text(" quor ", 10s)) {
    std::printf("%s: did not start\n", label);
    return;
  }
  s->send(keys);
  // Let the first requests settle.
  auto settle_until = Clock::now() + 3s;
  while (Clock::now() < settle_until) s->pump(50ms);
  std::size_t bytes0 = s->raw_output().size();
  double cpu0 = cpu_seconds(s->pid());
  auto t0 = Clock::now();
  auto until = t0 + std::chrono::seconds(seconds);
  while (Clock::now() < until) s->pump(100ms);
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = cpu_seconds(s->pid()) - cpu0;
  std::size_t bytes = s->raw_output().size() - bytes0;
  std::printf("%-34s cpu %.3f s over %.1f s = %.2f %% of one core; %zu bytes written\n", label, cpu, wall,
              100.0 * cpu / wall, bytes);
  s->send("q");
  s->wait_exit(5s);
}

// Pumps until nothing has arrived for `quiet`.
void pump_until_quiet(quor::pty::PtySession& s, std::chrono::milliseconds quiet) {
  for (;;) {
    const std::size_t before = s.raw_output().size();
    const auto until = Clock::now() + quiet;
    while (Clock::now() < until) s.pump(20ms);
    if (s.raw_output().size() == before) return;
  }
}

// One whole frame: after a resize away and back, the frame at the first size is drawn again
// from a cleared screen.
void full_frame(const std::string& quor, const std::string& dir, const std::string& home,
                std::initializer_list<const char*> steps, const char* theme, const char* label) {
  std::filesystem::create_directories(home + "/.config/quor");
  std::ofstream(home + "/.config/quor/prefs") << "ui.theme=" << theme << "\n";
  auto s = quor::pty::PtySession::start(
      {.program = quor, .cwd = dir, .env = quor::pty::clean_env(home), .cols = 120, .rows = 40});
  if (!s || !s->wait_for_text(" quor ", 10s)) {
    std::printf("%s: did not start\n", label);
    return;
  }
  for (const char* keys : steps) {
    s->send(keys);
    pump_until_quiet(*s, 700ms);
  }
  s->resize(100, 40);
  pump_until_quiet(*s, 500ms);
  const std::size_t from = s->raw_output().size();
  s->resize(120, 40);
  pump_until_quiet(*s, 500ms);
  std::printf("%-34s %zu bytes\n", label, s->raw_output().size() - from);
  s->send("q");
  s->wait_exit(5s);
  std::filesystem::remove(home + "/.config/quor/prefs");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s QUOR_BINARY REPO [RUNS] [IDLE_SECONDS]\n", argv[0]);
    return 2;
  }
  std::string quor = argv[1], repo = argv[2];
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  int idle_s = argc > 4 ? std::atoi(argv[4]) : 10;
  char tmpl[] = "/tmp/quor-measure-XXXXXX";
  std::string tmp = mkdtemp(tmpl);
  std::string home = tmp + "/home", plain = tmp + "/plain";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(plain);

  std::vector<double> ours_repo, ours_plain, git;
  first_frame_ms(quor, repo, home);  // warm the page cache
  git_status_ms(repo);
  for (int i = 0; i < runs; ++i) {
    ours_repo.push_back(first_frame_ms(quor, repo, home));
    git.push_back(git_status_ms(repo));
    ours_plain.push_back(first_frame_ms(quor, plain, home));
  }
  std::printf("start to first frame, in the repository: median %.1f ms\n", median(ours_repo));
  std::printf("start to first frame, outside any repository: median %.1f ms\n", median(ours_plain));
  std::printf("git status --porcelain in the repository: median %.1f ms\n", median(git));
  std::printf("ratio first frame / git status: %.2f\n", median(ours_repo) / median(git));

  idle(quor, plain, home, "", "idle, Files tab, outside a repo:", idle_s);
  idle(quor, repo, home, "", "idle, Files tab, in the repository:", idle_s);
  idle(quor, repo, home, "3", "idle, Git tab, in the repository:", idle_s);
  idle(quor, repo, home, "4", "idle, Graph tab, in the repository:", idle_s);
  for (const char* theme : {"dark", "light"}) {
    const std::string t(theme);
    // A source file in the preview, a file's diff, a commit's detail.
    full_frame(quor, repo, home, {" p", "main.cpp", "\r"}, theme, ("full frame, Files tab, " + t + ":").c_str());
    full_frame(quor, repo, home, {"3", "j"}, theme, ("full frame, Git tab, " + t + ":").c_str());
    full_frame(quor, repo, home, {"4", "j"}, theme, ("full frame, Graph tab, " + t + ":").c_str());
  }
  std::filesystem::remove_all(tmp);
  return 0;
}
