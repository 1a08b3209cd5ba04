/*
 * Tests copy_data::copy_file_data, which copies from one open descriptor to another and hands each
 * piece's size to a callback whose false return stops the copy. The fixture makes a fresh
 * temporary folder for each test and removes it afterwards. The copy helper opens the source and a
 * new destination, sums what the callback reports and counts its calls, and checks that the
 * scratch buffer never grows past kBufferSize. The tests cover byte equality across sizes with and
 * without O_APPEND, sparse files, files that report a size of zero, and stopping early.
 */
#include "files/copy_data.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quor::files;

class CopyDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quor-copy-data-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so the string's own buffer is handed over; a null
    // return fails SetUp and the test body does not run.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // The same seed always yields the same bytes, so a failing size can be reproduced; each char
  // keeps the low 8 bits of one 32-bit draw.
  static std::string random_bytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
  }
  static void put(int fd, const std::string& bytes, off_t at) {
    // pwrite writes at an absolute offset and leaves the file position alone, so writing past the
    // end leaves a gap behind; the whole block must go in one call.
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  }
  static std::string contents(const fs::path& p) {
    std::string s;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return s;
    char buf[65536];
    // Reads until read returns 0 at the end or -1 on error; an error just ends the loop, and the
    // short result then fails the comparison.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return s;
  }

  // Copies `from` into the new file `to` (opened with `extra` flags); the error and the sum of
  // the sizes reported.
  struct Outcome {
    int err;
    std::uint64_t reported;
    int pieces;
  };
  Outcome copy(const fs::path& from, const fs::path& to, int extra = 0,
               const std::function<bool(std::uint64_t)>& stop = nullptr) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    // O_EXCL requires that the destination not exist yet, which is why the tests remove "dst"
    // before each run; extra adds flags such as O_APPEND.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | extra, 0644);
    EXPECT_GE(in, 0);
    EXPECT_GE(out, 0);
    Outcome o{0, 0, 0};
    std::vector<char> buffer;
    // The buffer starts empty. The callback keeps going unless a stop function is given and
    // returns false for the running total.
    o.err = copy_data::copy_file_data(in, out, buffer, [&](std::uint64_t n) {
      o.reported += n;
      ++o.pieces;
      return !stop || stop(o.reported);
    });
    // However large the input, the function may size its buffer to no more than kBufferSize.
    EXPECT_LE(buffer.size(), copy_data::kBufferSize);
    ::close(in);
    ::close(out);
    return o;
  }

  fs::path dir_;
};

TEST_F(CopyDataTest, EveryWayGivesTheSameBytes) {
  // Sizes around the piece sizes; O_APPEND on the destination makes the kernel refuse both
  // of its copies, which leaves read/write.
  const std::size_t mib = std::size_t{1} << 20;
  for (int extra : {0, O_APPEND}) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, mib - 1, 3 * mib + 7}) {
      SCOPED_TRACE("size " + std::to_string(size) + (extra ? " append" : ""));
      // Seeding with the size gives each size different data; for size 0 nothing is written and
      // the source stays empty.
      const std::string data = random_bytes(size, static_cast<unsigned>(size));
      const fs::path from = dir_ / "src", to = dir_ / "dst";
      fs::remove(from);
      fs::remove(to);
      int fd = ::open(from.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (size) put(fd, data, 0);
      ::close(fd);
      const Outcome o = copy(from, to, extra);
      EXPECT_EQ(o.err, 0);
      EXPECT_EQ(o.reported, size);
      EXPECT_TRUE(contents(to) == data);
    }
  }
}

TEST_F(CopyDataTest, HolesStayHoles) {
  // 1 MiB of data, a 14 MiB hole, 1 MiB of data, a 16 MiB hole at the end.
  const fs::path from = dir_ / "sparse", to = dir_ / "copy";
  const off_t mib = off_t{1} << 20;
  int fd = ::open(from.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  put(fd, random_bytes(mib, 1), 0);
  put(fd, random_bytes(mib, 2), 15 * mib);
  ASSERT_EQ(::ftruncate(fd, 32 * mib), 0);
  ::close(fd);
  struct stat src;
  ASSERT_EQ(::stat(from.c_str(), &src), 0);
  // st_blocks counts 512-byte units, so allocation covering all 32 MiB means no holes were made
  // and the checks below would prove nothing.
  if (src.st_blocks * 512 >= 32 * mib) GTEST_SKIP() << "the temporary folder's file system has no holes";

  const Outcome o = copy(from, to);
  ASSERT_EQ(o.err, 0);
  // Only the data regions count: 2 MiB reported, not the 32 MiB file size.
  EXPECT_EQ(o.reported, static_cast<std::uint64_t>(2 * mib));  // data only
  EXPECT_TRUE(contents(to) == contents(from));
  struct stat dst;
  ASSERT_EQ(::stat(to.c_str(), &dst), 0);
  EXPECT_EQ(dst.st_size, 32 * mib);
  // 4 MiB leaves room for the 2 MiB of data plus metadata; a copy that filled the holes would take
  // about 32 MiB.
  EXPECT_LE(dst.st_blocks * 512, 4 * mib);  // the two data MiB and some metadata, no more
}

TEST_F(CopyDataTest, FilesReportingNoSizeAreRead) {
  // /proc files claim a size of 0 and give nothing to the kernel's copies.
  const Outcome o = copy("/proc/version", dir_ / "version");
  EXPECT_EQ(o.err, 0);
  // A copy that trusted the reported size of 0 would report nothing and leave the destination
  // empty.
  EXPECT_GT(o.reported, 0u);
  EXPECT_EQ(contents(dir_ / "version"), contents("/proc/version"));
}

TEST_F(CopyDataTest, StopsAfterThePieceThatSaidStop) {
  const fs::path from = dir_ / "big";
  int fd = ::open(from.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  put(fd, random_bytes(std::size_t{8} << 20), 0);
  ::close(fd);
  for (int extra : {0, O_APPEND}) {
    fs::remove(dir_ / "dst");
    // The stop function always says no, so the copy must end after its first report with
    // ECANCELED, both on the kernel-copy path and on the read/write path that O_APPEND forces.
    const Outcome o = copy(from, dir_ / "dst", extra, [](std::uint64_t) { return false; });
    EXPECT_EQ(o.err, ECANCELED);
    // Exactly one callback call: no further piece was reported after the refusal.
    EXPECT_EQ(o.pieces, 1);
  }
}

}  // namespace
