/*
 * Tests copy_sources, copy_dir_recursive and copy_name_candidate against real files in a per-test
 * temporary folder. As the tests show, copy_sources copies each source into a destination folder,
 * picks a free name when one is taken, and skips links and special files inside folders. It also
 * refuses a folder copied into itself, reports progress, honours a cancel flag, and on failure
 * returns a message naming the entry and how many sources finished. The fixture makes every folder
 * writable again before removal so read-only folders left by tests can be deleted; cleanup_ holds
 * extra folders made on other file systems.
 */
#include "files/copy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quor::files;

class CopyTest : public ::testing::Test {
 protected:
  // Each test gets a new folder, so no test sees another's files.
  void SetUp() override { dir_ = make_temp(fs::temp_directory_path()); }
  void TearDown() override {
    std::error_code ec;
    // Folders made elsewhere are cleaned first, each made writable so its contents can be deleted.
    for (const fs::path& d : cleanup_) {
      make_writable(d);
      fs::remove_all(d, ec);
    }
    make_writable(dir_);
    fs::remove_all(dir_, ec);
  }
  fs::path make_temp(const fs::path& base) {
    std::string tmpl = (base / "quor-copy-test-XXXXXX").string();
    // ADD_FAILURE instead of ASSERT because the function returns a value; on failure the template,
    // still ending in XXXXXX, is returned.
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp in " << base;
    return tmpl;
  }
  static void make_writable(const fs::path& d) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(d, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // 0755 lets remove_all delete entries inside folders left at 0555. is_directory follows
      // links, so the is_symlink check keeps a link from changing the mode of a folder it points
      // to.
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
  }
  fs::path at(const std::string& rel) const { return dir_ / rel; }

  static void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // Missing parent folders are created first; the temporary stream is flushed and closed at the
    // end of the statement.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool present(const fs::path& p) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as present.
    return ::lstat(p.c_str(), &st) == 0;
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st;
    // 07777 keeps the permission bits plus setuid, setgid and sticky; a missing path gives 0.
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
  static std::string random_bytes(std::size_t n) {
    // A fixed seed gives the same content on every run.
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
  }
  // Entries whose name starts with the temporary-file prefix, anywhere below `d`.
  static int temporaries_below(const fs::path& d) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(d, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // rfind from position 0 can only match at the start, so this counts names that begin with
      // ".quor-copy-"; any left after a copy ends means a temporary was not removed.
      if (it->path().filename().string().rfind(".quor-copy-", 0) == 0) ++n;
    }
    return n;
  }

  fs::path dir_;
  std::vector<fs::path> cleanup_;
};

TEST(CopyNames, CandidatesKeepTheExtensionAndTheBytes) {
  // The number goes before the last extension only, so "archive.tar.gz" gives "archive.tar
  // (1).gz"; a name whose only dot leads, like ".env", gets the number at the end, and raw name
  // bytes pass through unchanged.
  struct Case {
    std::string name;
    std::uint64_t n;
    std::string want;
  } cases[] = {
      {"report.pdf", 2, "report (2).pdf"}, {".env", 1, ".env (1)"},
      {"README", 1, "README (1)"},         {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"..x.txt", 1, "..x (1).txt"},       {"\xff\xfe.bin", 3, "\xff\xfe (3).bin"},
  };
  for (const Case& c : cases) EXPECT_EQ(copy_name_candidate(c.name, c.n), c.want) << c.name;
}

TEST_F(CopyTest, TakenNamesGetTheNextFreeOne) {
  write(at("src/report.pdf"), "new report");
  write(at("src/.env"), "new env");
  write(at("src/notes"), "new notes");
  write(at("src/\xff.bin"), "raw");
  write(at("src/tree/a.txt"), "a");
  write(at("dest/report.pdf"), "old report");
  write(at("dest/report (1).pdf"), "old report 1");
  write(at("dest/.env"), "old env");
  write(at("dest/\xff.bin"), "old raw");
  write(at("dest/tree/old.txt"), "old");
  fs::create_symlink("ghost", at("dest/notes"));  // a dangling link takes its name too

  // report.pdf and report (1).pdf are both taken, so the next free one is (2); the folder tree
  // becomes tree (1) instead of being merged into dest/tree.
  auto r = copy_sources({at("src/report.pdf"), at("src/.env"), at("src/notes"), at("src/\xff.bin"), at("src/tree")},
                        at("dest"));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->copied, 5u);
  EXPECT_EQ(read(at("dest/report (2).pdf")), "new report");
  EXPECT_EQ(read(at("dest/.env (1)")), "new env");
  EXPECT_EQ(read(at("dest/notes (1)")), "new notes");
  EXPECT_EQ(read(at("dest/\xff (1).bin")), "raw");
  EXPECT_EQ(read(at("dest/tree (1)/a.txt")), "a");
  // Nothing that was there changed.
  EXPECT_EQ(read(at("dest/report.pdf")), "old report");
  EXPECT_EQ(read(at("dest/report (1).pdf")), "old report 1");
  EXPECT_EQ(read(at("dest/.env")), "old env");
  EXPECT_EQ(read(at("dest/\xff.bin")), "old raw");
  // The existing dest/tree was not merged into.
  EXPECT_FALSE(present(at("dest/tree/a.txt")));
  // The dangling link was not followed, so nothing was written to its target.
  EXPECT_FALSE(present(at("dest/ghost")));
}

TEST_F(CopyTest, FolderIsCopiedFaithfully) {
  const std::string big = random_bytes((3u << 20) + 17);  // more than one copy chunk
  write(at("src/big.bin"), big);
  write(at("src/.hidden"), "h");
  write(at("src/.git/HEAD"), "ref: refs/heads/main\n");
  write(at("src/empty"), "");
  write(at("src/run.sh"), "#!/bin/sh\n");
  ::chmod(at("src/run.sh").c_str(), 0750);
  write(at("src/odd-mode"), "o");
  ::chmod(at("src/odd-mode").c_str(), 0604);
  write(at("src/ro/inside.txt"), "in a read-only folder");
  ::chmod(at("src/ro").c_str(), 0555);
  // Links are neither recreated nor followed, special files never opened: all skipped.
  fs::create_symlink("../elsewhere/x", at("src/rel-link"));
  fs::create_symlink("/proc/self/mem", at("src/mem-link"));
  // A link to the parent inside a read-only folder: following it would recurse back into src.
  fs::create_symlink("..", at("src/ro/up"));
  ASSERT_EQ(::mkfifo(at("src/pipe").c_str(), 0600), 0);

  // The callback keeps only the last report, which holds the final totals.
  CopyProgress last;
  CopyOptions options;
  options.progress = [&](const CopyProgress& p) { last = p; };
  fs::create_directories(at("dest"));
  auto r = copy_sources({at("src")}, at("dest"), options);
  ASSERT_TRUE(r.ok()) << r.error().message;
  // One source copied; the three links and the FIFO make the 4 skipped.
  EXPECT_EQ(r->copied, 1u);
  EXPECT_EQ(r->skipped, 4u);

  const fs::path out = at("dest/src");
  EXPECT_EQ(read(out / "big.bin"), big);
  EXPECT_EQ(read(out / ".hidden"), "h");
  EXPECT_EQ(read(out / ".git/HEAD"), "ref: refs/heads/main\n");
  EXPECT_TRUE(fs::is_regular_file(out / "empty"));
  EXPECT_EQ(mode_of(out / "run.sh"), 0750u);
  EXPECT_EQ(mode_of(out / "odd-mode"), 0604u);
  // The folder ends at 0555 and still holds the file written into it.
  EXPECT_EQ(mode_of(out / "ro"), 0555u);
  EXPECT_EQ(read(out / "ro/inside.txt"), "in a read-only folder");
  for (const char* skipped : {"rel-link", "mem-link", "ro/up", "pipe"}) EXPECT_FALSE(present(out / skipped)) << skipped;
  EXPECT_EQ(temporaries_below(at("dest")), 0);
  // Seven regular files: big.bin, .hidden, .git/HEAD, empty, run.sh, odd-mode and ro/inside.txt.
  EXPECT_EQ(last.files, 7u);
  // Byte sizes: big.bin, ".hidden" 1, HEAD 21, run.sh 10, odd-mode 1, inside.txt 21; empty adds 0.
  EXPECT_EQ(last.bytes, big.size() + 1 + 21 + 10 + 1 + 21);
}

// A dropped link stands for what it names, copied under the link's name; what the link names
// is checked like any source.
TEST_F(CopyTest, ADroppedLinkCopiesWhatItNamesUnderItsOwnName) {
  write(at("README.md"), "read me");
  write(at("weird/folder/inner.txt"), "inner");
  fs::create_symlink("/proc/self/mem", at("weird/folder/mem"));
  fs::create_symlink("../README.md", at("weird/readme_link"));
  fs::create_directory_symlink("folder", at("weird/folder_link"));
  fs::create_symlink("nothing-there", at("weird/dangling"));
  fs::create_symlink("/dev/zero", at("weird/zero"));
  fs::create_directory_symlink("..", at("weird/up"));
  fs::create_directories(at("dest"));

  // Both sources are links; each is copied as what it names.
  auto r = copy_sources({at("weird/readme_link"), at("weird/folder_link")}, at("dest"));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->copied, 2u);
  // The one skip is the mem link inside the linked folder.
  EXPECT_EQ(r->skipped, 1u);
  EXPECT_FALSE(fs::is_symlink(at("dest/readme_link")));
  EXPECT_EQ(read(at("dest/readme_link")), "read me");
  EXPECT_FALSE(fs::is_symlink(at("dest/folder_link")));
  EXPECT_EQ(read(at("dest/folder_link/inner.txt")), "inner");
  EXPECT_FALSE(present(at("dest/folder_link/mem")));

  struct Case {
    fs::path source;
    // A dangling link fails with the system's error text, a link to a device is refused as not
    // regular, and a link to a folder holding the destination is refused as a copy into itself.
    std::string why;
  } refused[] = {
      {at("weird/dangling"), "No such file or directory"},
      {at("weird/zero"), "not a regular file or folder; not copied"},
      {at("weird/up"), "into itself"},  // names a folder that holds the destination
  };
  for (const Case& c : refused) {
    auto bad = copy_sources({c.source}, at("dest"));
    ASSERT_FALSE(bad.ok()) << c.source;
    EXPECT_NE(bad.error().message.find(c.why), std::string::npos) << bad.error().message;
  }
  EXPECT_EQ(temporaries_below(at("dest")), 0);
}

TEST_F(CopyTest, ContentCrossesFileSystemsThroughTheFallback) {
  struct stat shm, tmp;
  // Equal st_dev means the same file system, where the cross-device path would not run; the test
  // is skipped then, or when /dev/shm is missing or not writable.
  if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 || ::stat(dir_.c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "no writable /dev/shm on another device";
  }
  // Pushed to cleanup_ so TearDown removes it from /dev/shm.
  const fs::path other = make_temp("/dev/shm");
  cleanup_.push_back(other);
  const std::string data = random_bytes((2u << 20) + 5);
  write(at("big.bin"), data);
  auto r = copy_sources({at("big.bin")}, other);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(read(other / "big.bin"), data);
}

TEST_F(CopyTest, FolderIsNeverCopiedIntoItself) {
  write(at("src/sub/x.txt"), "x");
  write(at("src2/y.txt"), "y");
  fs::create_directory_symlink(at("src/sub"), at("link-into-src"));
  struct Case {
    fs::path dest;
    bool refused;
  } cases[] = {
      {at("src"), true},
      {at("src/sub"), true},
      {at("link-into-src"), true},  // resolved before comparing
      {at("src2"), false},          // a sibling sharing the prefix is not inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    auto r = copy_sources({at("src")}, c.dest);
    EXPECT_EQ(r.ok(), !c.refused) << (r.ok() ? "" : r.error().message);
  }
  // The refusal message quotes both the source and the destination path.
  auto r = copy_sources({at("src")}, at("src/sub"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "cannot copy \"" + at("src").string() + "\" into itself or a descendant \"" +
                                   at("src/sub").string() + "\"");
  // The refusal comes before anything is created, at either level.
  EXPECT_FALSE(present(at("src/sub/src")));
  EXPECT_FALSE(present(at("src/src")));

  // copy_dir_recursive refuses the same case on its own and creates nothing.
  auto d = copy_dir_recursive(at("src"), at("src/sub/copy"));
  EXPECT_FALSE(d.ok());
  EXPECT_FALSE(present(at("src/sub/copy")));
}

TEST_F(CopyTest, SpecialFilesAreRefusedWithoutBeingRead) {
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  write(at("plain.txt"), "p");
  fs::create_directories(at("dest"));
  // Opening a FIFO for reading would wait for a writer: reaching the checks below at all
  // shows it was never opened.
  for (const fs::path& special : {at("pipe"), fs::path("/dev/zero")}) {
    SCOPED_TRACE(special);
    auto r = copy_sources({at("plain.txt"), special}, at("dest"));
    ASSERT_FALSE(r.ok());
    // plain.txt goes first and succeeds, so the message counts it; the special file gets its own
    // reason.
    EXPECT_EQ(r.error().message,
              "copy \"" + special.string() + "\": not a regular file or folder; not copied (1 of 2 copied)");
  }
  EXPECT_FALSE(present(at("dest/pipe")));
  EXPECT_FALSE(present(at("dest/zero")));
}

TEST_F(CopyTest, ErrorsNameWhatFailed) {
  write(at("file.txt"), "f");
  fs::create_directories(at("dest"));
  struct Case {
    std::vector<fs::path> sources;
    fs::path dest;
    std::string want;
  } cases[] = {
      {{at("file.txt")}, at("file.txt"), "destination is not a directory: \"" + at("file.txt").string() + "\""},
      {{at("missing")}, at("dest"), "copy \"" + at("missing").string() + "\": No such file or directory"},
      {{at("file.txt"), dir_ / ".."},
       at("dest"),
       "source has no basename: \"" + (dir_ / "..").string() + "\" (1 of 2 copied)"},
  };
  for (const Case& c : cases) {
    auto r = copy_sources(c.sources, c.dest);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, c.want);
  }
  write(at("tree/a"), "a");
  fs::create_directories(at("exists"));
  EXPECT_FALSE(copy_dir_recursive(at("tree"), at("exists")).ok());  // created exclusively
  // The refused copy wrote nothing into the existing folder.
  EXPECT_FALSE(present(at("exists/a")));
}

// A write that fails half-way (the file-size limit stands in for a full disk): what the
// failing source built is removed, finished sources stay, the error names the entry.
TEST_F(CopyTest, FailureRemovesWhatTheSourceBuilt) {
  write(at("small.txt"), "s");
  write(at("tree/a.txt"), "a");
  write(at("tree/sub/big.bin"), random_bytes(2u << 20));
  write(at("big.bin"), random_bytes(2u << 20));
  fs::create_directories(at("dest"));
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit low = old;
  // A 1 MiB limit lets small files through and makes each 2 MiB file fail partway.
  low.rlim_cur = 1u << 20;
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
  // process.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  auto in_tree = copy_sources({at("small.txt"), at("tree")}, at("dest"));
  auto single = copy_sources({at("big.bin")}, at("dest"));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(in_tree.ok());
  // The message names the source, its destination, the entry inside the tree that failed, the
  // system's reason and the count of finished sources.
  EXPECT_EQ(in_tree.error().message, "copy \"" + at("tree").string() + "\" → \"" + at("dest/tree").string() +
                                         "\": \"sub/big.bin\": File too large (1 of 2 copied)");
  ASSERT_FALSE(single.ok());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(at("dest"))) left.push_back(e.path().filename().string());
  // small.txt finished and stays; dest/tree and the partial big.bin are both gone.
  EXPECT_EQ(left, std::vector<std::string>{"small.txt"});
}

TEST_F(CopyTest, CancellationLeavesNoTemporaryFile) {
  // Inside one large file: stopped after its first MiB.
  write(at("big.bin"), random_bytes(4u << 20));
  fs::create_directories(at("dest1"));
  // The copy reads the flag through the pointer in options; the progress callback sets it.
  std::atomic<bool> cancel{false};
  CopyOptions options;
  options.cancel = &cancel;
  options.progress = [&](const CopyProgress& p) {
    // The flag is set once 1 MiB has been reported, partway through the 4 MiB file.
    if (p.bytes >= (1u << 20)) cancel = true;
  };
  auto r = copy_sources({at("big.bin")}, at("dest1"), options);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "copy cancelled");
  // Neither the partial file nor any temporary is left.
  EXPECT_TRUE(fs::is_empty(at("dest1")));

  // Between files of a folder, the second source: the first stays; the folder being built,
  // hidden until complete, is removed with everything in it.
  for (int i = 0; i < 6; ++i) write(at("tree/sub/f" + std::to_string(i)), std::string(1000, 'a' + i));
  fs::create_directories(at("dest2"));
  cancel = false;
  options.progress = [&](const CopyProgress& p) {
    // big.bin finishes first, so the third reported file falls inside tree and the copy stops
    // there.
    if (p.files >= 3) cancel = true;
  };
  r = copy_sources({at("big.bin"), at("tree")}, at("dest2"), options);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "copy cancelled (1 of 2 copied)");
  EXPECT_EQ(read(at("dest2/big.bin")), read(at("big.bin")));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(at("dest2"))) left.push_back(e.path().filename().string());
  // Only big.bin remains; no trace of tree is left.
  EXPECT_EQ(left, std::vector<std::string>{"big.bin"});
}

}  // namespace
