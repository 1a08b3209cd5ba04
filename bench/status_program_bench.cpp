// The status refresh as the program runs it: the App with its watcher on a working tree, the
// Git tab shown, files changed on disk by another process's hand, and the refreshed lists
// installed. Two times per change: from the change on disk to the lists on screen (it includes
// the watcher's quiet period, which gathers a burst into one signal), and from the status
// request to its installation (the git worker's time, plus a tick).
//
//   status_program_bench --edits REPO [RUNS]
//        one saved file, then 100 files saved in one burst, RUNS times each (default 9); the
//        files get a line appended and are put back afterwards. Next to `git status --porcelain
//        -uall` on the same tree, timed in the same run.
//   status_program_bench --checkout REPO [RUNS]
//        `git checkout` between the current branch and one whose tree differs in 10,000 files
//        (made on first use, named quor-bench-10k), RUNS times each way (default 3): the
//        refresh after it must be one full status. Next to `git status --porcelain -uall`
//        after the same checkout.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench_util.h"

namespace {

using namespace quor;
using bench::Clock;
using bench::lines_of_command;
using bench::median;
using bench::ms_since;
using bench::tick_until;

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool settled(const App& app) { return !app.git.status_slot.in_flight && !app.git.status_slot.stale; }

struct Refresh {
  double from_disk_ms = 0;     // the change on disk to the lists installed
  double from_request_ms = 0;  // the status request to its installation
  bool full = false;
};

// Applies `change`, then waits until `shown` holds of the installed lists.
bool measure(App& app, const std::function<void()>& change, const std::function<bool()>& shown, Refresh& out) {
  const std::size_t full_before = app.git.statuses_full;
  const auto t0 = Clock::now();
  change();
  Clock::time_point asked{};
  bool seen_request = false;
  const Generation before = app.git.status_slot.generation;
  const bool ok = tick_until(app, [&] {
    if (!seen_request && app.git.status_slot.generation != before) {
      seen_request = true;
      asked = Clock::now();
    }
    return seen_request && settled(app) && shown();
  });
  if (!ok) return false;
  out.from_disk_ms = ms_since(t0);
  out.from_request_ms = ms_since(asked);
  out.full = app.git.statuses_full > full_before;
  return true;
}

std::unique_ptr<App> started(const std::string& root) {
  auto app = std::make_unique<App>(Theme::dark(), AppOptions{root, {}, true});
  app->set_active_tab(Tab::Git);
  if (!tick_until(
          *app, [&] { return app->watcher.healthy() && app->git.status_slot.generation > 0 && settled(*app); },
          std::chrono::seconds(300))) {
    std::fprintf(stderr, "the Git tab did not settle\n");
    return nullptr;
  }
  return app;
}

bool listed(const App& app, const std::string& path, std::uint32_t added) {
  const auto* e = git::find_entry(app.git.unstaged_files, path);
  return e && e->additions == added;
}

double git_status_ms(const std::string& root) {
  const auto t = Clock::now();
  shell("git -C '" + root + "' status --porcelain -uall > /dev/null");
  return ms_since(t);
}

int run_edits(const std::string& root, int runs) {
  std::vector<std::string> files =
      lines_of_command("git -C '" + root + "' -c core.quotePath=false ls-files -- '*.c' | sed -n '401,500p'");
  if (files.size() != 100) {
    std::fprintf(stderr, "need 100 tracked .c files\n");
    return 1;
  }
  const std::string dir = root + "/";
  std::vector<std::string> originals;
  for (const auto& f : files) {
    std::ifstream in(dir + f, std::ios::binary);
    originals.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto app = started(root);
  if (!app) return 1;
  std::vector<std::uint32_t> appended(files.size(), 0);
  auto save = [&](std::size_t i) {
    std::ofstream(dir + files[i], std::ios::app) << "int saved_" << ++appended[i] << ";\n";
  };
  std::vector<double> one_disk, one_req, burst_disk, burst_req, git;
  std::size_t full = 0;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    const std::size_t i = static_cast<std::size_t>(r) % files.size();
    Refresh one;
    ok = measure(
        *app, [&] { save(i); }, [&] { return listed(*app, files[i], appended[i]); }, one);
    one_disk.push_back(one.from_disk_ms);
    one_req.push_back(one.from_request_ms);
    full += one.full;
    git.push_back(git_status_ms(root));
  }
  for (int r = 0; r < runs && ok; ++r) {
    Refresh burst;
    ok = measure(
        *app,
        [&] {
          for (std::size_t i = 0; i < files.size(); ++i) save(i);
        },
        [&] {
          for (std::size_t i = 0; i < files.size(); ++i)
            if (!listed(*app, files[i], appended[i])) return false;
          return true;
        },
        burst);
    burst_disk.push_back(burst.from_disk_ms);
    burst_req.push_back(burst.from_request_ms);
    full += burst.full;
  }
  app.reset();
  for (std::size_t i = 0; i < files.size(); ++i) std::ofstream(dir + files[i], std::ios::binary) << originals[i];
  if (!ok) {
    std::fprintf(stderr, "a change did not show within two minutes\n");
    return 1;
  }
  std::printf("the program with its watcher, medians of %d runs (%zu of %d refreshes were full):\n", runs, full,
              2 * runs);
  std::printf("  one saved file:     %8.2f ms request to lists, %8.2f ms disk to lists  (target <= 20 ms)\n",
              median(one_req), median(one_disk));
  std::printf("  100 files at once:  %8.2f ms request to lists, %8.2f ms disk to lists  (target <= 50 ms)\n",
              median(burst_req), median(burst_disk));
  std::printf("  git status --porcelain -uall: %8.2f ms (whole process)\n", median(git));
  return 0;
}

int run_checkout(const std::string& root, int runs) {
  const std::string git = "git -C '" + root + "' ";
  const auto branch = lines_of_command(git + "rev-parse --abbrev-ref HEAD");
  if (branch.size() != 1 || branch[0] == "HEAD") {
    std::fprintf(stderr, "need a branch checked out\n");
    return 1;
  }
  if (!lines_of_command(git + "status --porcelain --untracked-files=no").empty()) {
    std::fprintf(stderr, "need a clean index and tracked files (the checkout must not carry changes)\n");
    return 1;
  }
  const std::string other = "quor-bench-10k";
  if (lines_of_command(git + "rev-parse -q --verify refs/heads/" + other).empty()) {
    // A branch whose tree differs in 10,000 files: each gets a line appended, in one commit made
    // with plumbing through a temporary index, so neither the working tree nor the index moves.
    const std::string index = root + "/.git/quor-bench-index";
    const std::string env = "GIT_INDEX_FILE='" + index + "' ";
    bool ok = shell(env + git + "read-tree HEAD");
    const auto files =
        lines_of_command(git + "-c core.quotePath=false ls-files -- '*.c' '*.h' '*.txt' '*.md' | head -n 10000");
    std::string input;
    for (const auto& f : files) {
      const auto blob =
          lines_of_command("(git -C '" + root + "' cat-file blob 'HEAD:" + f +
                           "'; echo 'changed on the benchmark branch') | git -C '" + root + "' hash-object -w --stdin");
      if (blob.size() != 1) {
        ok = false;
        break;
      }
      input += "100644 " + blob[0] + "\t" + f + "\n";
    }
    const std::string list = root + "/.git/quor-bench-list";
    std::ofstream(list) << input;
    ok = ok && files.size() == 10000 && shell(env + git + "update-index --index-info < '" + list + "'");
    const auto tree = lines_of_command(env + git + "write-tree");
    const auto commit = tree.size() == 1 ? lines_of_command(git + "commit-tree " + tree[0] + " -p HEAD -m bench")
                                         : std::vector<std::string>{};
    ok = ok && commit.size() == 1 && shell(git + "update-ref refs/heads/" + other + " " + commit[0]);
    std::remove(index.c_str());
    std::remove(list.c_str());
    if (!ok) {
      std::fprintf(stderr, "could not make the branch %s\n", other.c_str());
      return 1;
    }
  }
  auto app = started(root);
  if (!app) return 1;
  std::vector<double> ours, theirs;
  std::size_t full = 0;
  bool ok = true;
  for (int r = 0; r < 2 * runs && ok; ++r) {
    const std::string to = r % 2 == 0 ? other : branch[0];
    Refresh after;
    ok = measure(
        *app, [&] { ok = shell(git + "checkout -q " + to); },
        [&] { return app->git.branch == to && app->git.unstaged_files.empty(); }, after);
    ours.push_back(after.from_request_ms);
    full += after.full;
    theirs.push_back(git_status_ms(root));
  }
  app.reset();
  shell(git + "checkout -q " + branch[0]);
  if (!ok) {
    std::fprintf(stderr, "a checkout failed or did not show within two minutes\n");
    return 1;
  }
  std::printf("git checkout of a branch differing in 10,000 files, medians of %d checkouts (%zu full statuses):\n",
              2 * runs, full);
  std::printf("  the program's refresh: %8.2f ms request to lists; git status --porcelain -uall: %8.2f ms\n",
              median(ours), median(theirs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--edits") == 0)
    return run_edits(argv[2], argc == 4 ? std::atoi(argv[3]) : 9);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--checkout") == 0)
    return run_checkout(argv[2], argc == 4 ? std::atoi(argv[3]) : 3);
  std::fprintf(stderr, "usage: status_program_bench --edits|--checkout REPO [RUNS]\n");
  return 2;
}
