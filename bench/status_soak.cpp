// Soak: the status refresh of an idle Git tab, repeated for minutes, with the resident memory
// sampled as it goes. Memory must stay flat; in a repository with a submodule libgit2 1.5's own
// status leaked on every refresh (its submodule look-ups), which this run would show.
//
//   status_soak [--minutes M] [--interval SECONDS] [--fresh-cache] [REPO]
//
// Every interval (default 2 s, as the Git tab refreshes) it opens the repository and computes
// one status snapshot with a StatusCache kept between refreshes, as the git worker does
// (--fresh-cache: a new cache each time). Without REPO it makes one in a temporary folder with
// the git command: one tracked file, one modified file and one submodule. Prints the resident
// set size after a warm-up, once a minute and at the end, then the growth. Linux (/proc).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "git/repo.h"

namespace {

using namespace quor::git;

long rss_kib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// A repository with a submodule, made with the git command; returns its working tree.
std::string make_fixture() {
  char tmpl[] = "/tmp/quor-soak-XXXXXX";
  if (!::mkdtemp(tmpl)) return {};
  const std::string root = tmpl;
  const std::string env =
      "export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_AUTHOR_NAME=soak "
      "GIT_AUTHOR_EMAIL=soak@example.com GIT_COMMITTER_NAME=soak "
      "GIT_COMMITTER_EMAIL=soak@example.com; ";
  const bool ok = sh(env + "cd " + root +
                     " && git init -q lib && cd lib && echo l > l.txt && git add . && "
                     "git commit -q -m lib") &&
                  sh(env + "cd " + root +
                     " && git init -q repo && cd repo && echo a > a.txt && "
                     "echo m > m.txt && git add . && git commit -q -m base && "
                     "git -c protocol.file.allow=always submodule add -q ../lib lib && "
                     "git commit -q -m sub && echo changed >> m.txt");
  return ok ? root + "/repo" : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 10, interval = 2;
  bool fresh = false;
  std::string repo_path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--interval") == 0 && i + 1 < argc) interval = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--fresh-cache") == 0) fresh = true;
    else repo_path = argv[i];
  }
  if (repo_path.empty()) repo_path = make_fixture();
  if (repo_path.empty()) {
    std::fprintf(stderr, "could not make the fixture repository\n");
    return 1;
  }

  StatusCache kept;
  auto refresh = [&]() -> bool {
    auto repo = open_repo(repo_path);
    if (!repo) {
      std::fprintf(stderr, "open_repo: %s\n", repo.error().message.c_str());
      return false;
    }
    StatusCache once;
    auto snap = read_status_snapshot(*repo, fresh ? once : kept);
    if (!snap) {
      std::fprintf(stderr, "status: %s\n", snap.error().message.c_str());
      return false;
    }
    return true;
  };
  for (int i = 0; i < 5; ++i) {
    if (!refresh()) return 1;  // warm-up: libraries loaded, caches filled
  }
  const long start = rss_kib();
  std::printf("repository %s, %s cache, one status every %.1f s for %.1f min\n", repo_path.c_str(),
              fresh ? "a fresh" : "a kept", interval, minutes);
  std::printf("minute 0: rss %ld KiB\n", start);
  std::fflush(stdout);

  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  const auto end = t0 + std::chrono::duration<double>(minutes * 60);
  auto next = t0;
  long refreshes = 0;
  int reported = 0;
  while (clock::now() < end) {
    if (!refresh()) return 1;
    ++refreshes;
    const int minute = static_cast<int>(std::chrono::duration<double>(clock::now() - t0).count() / 60);
    if (minute > reported) {
      reported = minute;
      std::printf("minute %d: rss %ld KiB\n", minute, rss_kib());
      std::fflush(stdout);
    }
    next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(interval));
    std::this_thread::sleep_until(next);
  }
  const long last = rss_kib();
  std::printf("end: %ld refreshes, rss %ld KiB, growth %ld KiB\n", refreshes, last, last - start);
  return 0;
}
