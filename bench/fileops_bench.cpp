// File operations against the usual tools, on a tree of small files and on one large file.
//
//   fileops_bench --make-tree DIR [FILES] [FOLDERS]   makes the benchmark tree (default 50,000
//                                                     files of 64..511 bytes in 2,000 folders)
//   fileops_bench --delete PATH                       permanent delete, as the worker does it
//   fileops_bench --trash PATH                        move to the Trash ($XDG_DATA_HOME/Trash)
//   fileops_bench --copy SRC DEST                     copy SRC into the folder DEST
//   fileops_bench [gbench flags]                      in-process benchmarks, each beside its
//                                                     peer (rm -rf, gio trash, cp -r) run as a
//                                                     child process in the same run
//
// The command forms are for whole-process timing (fileops_vs_tools.sh). In-process figures
// use manual time: only the operation is timed, never the making of the tree. Trees are made
// under $QUOR_BENCH_DIR (default: the temporary folder); QUOR_BENCH_BIG_MIB sets the size of
// the large file (default 2048). The Trash used is one under the benchmark folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/copy.h"
#include "files/fs_ops.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quor::files;
using Clock = std::chrono::steady_clock;

constexpr int kTreeFiles = 50000;
constexpr int kTreeFolders = 2000;

// 40 folders of 49 sub-folders each for 2,000; files spread evenly over all folders.
bool make_tree(const fs::path& root, int files, int folders) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return false;
  const int tops = folders >= 50 ? folders / 50 : 1;
  std::vector<fs::path> dirs;
  for (int t = 0; t < tops && static_cast<int>(dirs.size()) < folders; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "d%03d", t);
    fs::path top = root / name;
    dirs.push_back(top);
    for (int s = 0; static_cast<int>(dirs.size()) < folders && s < folders / tops - 1; ++s) {
      std::snprintf(name, sizeof name, "s%02d", s);
      dirs.push_back(top / name);
    }
  }
  for (const fs::path& d : dirs) {
    if (!fs::create_directories(d, ec) && ec) return false;
  }
  std::string content(512, 'x');
  for (int i = 0; i < files; ++i) {
    const fs::path& d = dirs[static_cast<std::size_t>(i) % dirs.size()];
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.txt", i);
    int fd = ::open((d / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t len = 64 + static_cast<std::size_t>(i * 7919) % 448;
    bool ok = ::write(fd, content.data(), len) == static_cast<ssize_t>(len);
    if (::close(fd) != 0 || !ok) return false;
  }
  return true;
}

bool make_big_file(const fs::path& p, std::uint64_t mib) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> block(1 << 20);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  bool ok = true;
  for (std::uint64_t m = 0; ok && m < mib; ++m) {
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {  // xorshift: content that is not zeros
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(block.data() + i, &x, 8);
    }
    ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
  }
  return ::close(fd) == 0 && ok;
}

// Runs a command to completion; true when it exited with 0.
bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::path bench_dir() {
  const char* d = std::getenv("QUOR_BENCH_DIR");
  std::error_code ec;
  fs::path base = d && *d ? fs::path(d) : fs::temp_directory_path(ec);
  return base / ("quor-fileops-bench-" + std::to_string(::getpid()));
}

std::uint64_t big_mib() {
  const char* v = std::getenv("QUOR_BENCH_BIG_MIB");
  long long n = v ? std::atoll(v) : 0;
  return n > 0 ? static_cast<std::uint64_t>(n) : 2048;
}

// Clean-up between iterations (untimed), with the delete under test: it is the fastest at hand.
void remove_tree(const fs::path& p) {
  if (auto id = entry_identity(p)) (void)run_hard_delete({{p, *id}});
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One permanent delete of a fresh tree per iteration: ours or rm -rf.
template <bool Ours>
void delete_tree(benchmark::State& state) {
  const fs::path tree = bench_dir() / "delete";
  for (auto _ : state) {
    remove_tree(tree);
    if (!make_tree(tree, kTreeFiles, kTreeFolders)) {
      state.SkipWithError("cannot make the tree");
      break;
    }
    auto t0 = Clock::now();
    bool ok;
    if constexpr (Ours) {
      auto id = entry_identity(tree);
      ok = id && run_hard_delete({{tree, *id}});
    } else {
      ok = run({"rm", "-rf", tree.string()});
    }
    state.SetIterationTime(seconds_since(t0));
    if (!ok) {
      state.SkipWithError("delete failed");
      break;
    }
  }
  remove_tree(bench_dir());
}
void BM_DeleteTree_Ours(benchmark::State& s) { delete_tree<true>(s); }
void BM_DeleteTree_RmRf(benchmark::State& s) { delete_tree<false>(s); }
BENCHMARK(BM_DeleteTree_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteTree_RmRf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Move to the Trash of a tree of state.range(0) files: one rename, whatever the size.
template <bool Ours>
void trash_tree(benchmark::State& state) {
  const fs::path base = bench_dir();
  const fs::path tree = base / "trash-me";
  const fs::path data = base / "data";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);  // gio reads it too
  const int files = static_cast<int>(state.range(0));
  for (auto _ : state) {
    remove_tree(data);
    if (!make_tree(tree, files, files < kTreeFolders ? 1 : kTreeFolders)) {
      state.SkipWithError("cannot make the tree");
      break;
    }
    auto t0 = Clock::now();
    bool ok = Ours ? run_trash({{tree, *entry_identity(tree)}}).ok() : run({"gio", "trash", tree.string()});
    state.SetIterationTime(seconds_since(t0));
    if (!ok) {
      state.SkipWithError("trash failed");
      break;
    }
  }
  remove_tree(base);
}
void BM_TrashTree_Ours(benchmark::State& s) { trash_tree<true>(s); }
void BM_TrashTree_Gio(benchmark::State& s) { trash_tree<false>(s); }
BENCHMARK(BM_TrashTree_Ours)->Arg(1)->Arg(kTreeFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrashTree_Gio)->Arg(1)->Arg(kTreeFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Copy of the tree (range 0) or of the large file (range 1) into an empty folder.
template <bool Ours>
void copy_source(benchmark::State& state) {
  const fs::path base = bench_dir();
  const bool big = state.range(0) == 1;
  const fs::path src = base / (big ? "big.bin" : "tree");
  const fs::path dest = base / "dest";
  if (!(big ? make_big_file(src, big_mib()) : make_tree(src, kTreeFiles, kTreeFolders))) {
    state.SkipWithError("cannot make the source");
    remove_tree(base);
    return;
  }
  for (auto _ : state) {
    remove_tree(dest);
    fs::create_directories(dest);
    // Neither side pays for the write-back of what came before (the source just made, the
    // previous copy): on a 2 GiB file that is most of the time otherwise.
    ::sync();
    auto t0 = Clock::now();
    bool ok = Ours ? copy_sources({src}, dest).ok() : run({"cp", "-r", src.string(), dest.string() + "/"});
    state.SetIterationTime(seconds_since(t0));
    if (!ok) {
      state.SkipWithError("copy failed");
      break;
    }
  }
  remove_tree(base);
}
void BM_Copy_Ours(benchmark::State& s) { copy_source<true>(s); }
void BM_Copy_CpR(benchmark::State& s) { copy_source<false>(s); }
BENCHMARK(BM_Copy_Ours)->ArgName("big")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Copy_CpR)->ArgName("big")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int command(int argc, char** argv) {
  const std::string mode = argv[1];
  if (mode == "--make-tree" && argc >= 3) {
    int files = argc > 3 ? std::atoi(argv[3]) : kTreeFiles;
    int folders = argc > 4 ? std::atoi(argv[4]) : kTreeFolders;
    return make_tree(argv[2], files, folders > 0 ? folders : 1) ? 0 : 1;
  }
  if (mode == "--make-big" && argc == 4) return make_big_file(argv[2], std::strtoull(argv[3], nullptr, 10)) ? 0 : 1;
  quor::Result<void> r;
  if (mode == "--delete" && argc == 3) {
    auto id = entry_identity(argv[2]);
    r = id ? run_hard_delete({{argv[2], *id}}) : quor::Result<void>(id.error());
  } else if (mode == "--trash" && argc == 3) {
    auto id = entry_identity(argv[2]);
    r = id ? run_trash({{argv[2], *id}}) : quor::Result<void>(id.error());
  } else if (mode == "--copy" && argc == 4) {
    auto n = copy_sources({argv[2]}, argv[3]);
    if (!n) r = n.error();
  } else {
    std::fprintf(stderr,
                 "usage: fileops_bench --make-tree DIR [FILES] [FOLDERS] | --make-big FILE MIB |"
                 " --delete PATH | --trash PATH | --copy SRC DEST\n");
    return 2;
  }
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0 && std::strncmp(argv[1], "--benchmark", 11) != 0) {
    return command(argc, argv);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
