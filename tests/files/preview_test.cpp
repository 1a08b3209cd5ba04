// The preview reader on real files in a temporary folder: line splitting and cleaning, the
// binary test, the caps, colouring limits, and paths that must never be read.
#include "files/preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "gitfix/git_fixture.h"

namespace quor::files {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using gitfix::TempRepo;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

PreviewContent must_load(const TempRepo& r, const std::string& rel, const PreviewLimits& limits = {}) {
  auto c = load_preview(r.path(), rel, limits);
  EXPECT_TRUE(c.ok()) << rel << ": " << (c.ok() ? "" : c.error().message);
  if (!c) return {};
  return std::move(c).value();
}

std::string numbered_lines(std::size_t n) {
  std::string s;
  for (std::size_t i = 1; i <= n; ++i) s += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return s;
}

// Bytes this process has read so far (Linux), or -1.
long long bytes_read_by_process() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long v;
  while (io >> key >> v) {
    if (key == "rchar:") return v;
  }
  return -1;
}

TEST(Preview, LinesAreSplitAndCleaned) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"no terminator", "a", {"a"}},
      {"trailing newline adds no line", "a\nb\n", {"a", "b"}},
      {"empty lines", "\n\n", {"", ""}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR shown", "a\rb\n", {"a\u240Db"}},
      {"CR at the very end", "a\r", {"a\u240D"}},
      {"tabs to stops", "all:\n\tcc -o x\tmain.c\n", {"all:", "    cc -o x main.c"}},
      {"escape shown", "\x1b[31mred\n", {"\u241B[31mred"}},
      {"invalid UTF-8", "caf\xE9\n", {"caf\uFFFD"}},
  };
  TempRepo r;
  for (const Case& c : cases) {
    r.write("f.txt", c.content);
    const PreviewContent p = must_load(r, "f.txt");
    EXPECT_THAT(p.lines, ElementsAreArray(c.lines)) << c.name;
    EXPECT_FALSE(p.is_binary) << c.name;
    EXPECT_FALSE(p.truncated) << c.name;
    EXPECT_EQ(p.file_path, "f.txt");
  }
}

TEST(Preview, BinaryTestLooksAtTheFirst8192Bytes) {
  TempRepo r;
  std::string at_8191(9000, 'a'), at_8192(9000, 'a');
  at_8191[8191] = '\0';
  at_8192[8192] = '\0';
  r.write("bin.dat", at_8191);
  r.write("text.dat", at_8192);

  const PreviewContent bin = must_load(r, "bin.dat");
  EXPECT_TRUE(bin.is_binary);
  EXPECT_THAT(bin.lines, IsEmpty());
  EXPECT_FALSE(bin.colourable);

  const PreviewContent text = must_load(r, "text.dat");
  EXPECT_FALSE(text.is_binary);
  ASSERT_EQ(text.lines.size(), 1u);
  EXPECT_THAT(text.lines[0], HasSubstr("\u2400"));  // the NUL, shown
}

TEST(Preview, LineCapAndColouringLimits) {
  TempRepo r;
  r.write("small.cpp", "/* open\n   comment */\nint main() {\n\treturn 0;\n}\n");
  r.write("long.cpp", numbered_lines(12'000));
  r.write("exact.cpp", numbered_lines(10'000));
  r.write("wide.cpp", std::string(599'000, 'x') + "\n" + numbered_lines(99));  // 100 lines

  const PreviewContent small = must_load(r, "small.cpp");
  EXPECT_TRUE(small.colourable);
  EXPECT_EQ(small.lines[3], "    return 0;");

  const PreviewContent longer = must_load(r, "long.cpp");
  EXPECT_EQ(longer.lines.size(), 10'000u);
  EXPECT_EQ(longer.lines.back(), "int v10000 = 10000;");
  EXPECT_TRUE(longer.truncated);
  EXPECT_FALSE(longer.colourable);  // more than 5,000 lines

  const PreviewContent exact = must_load(r, "exact.cpp");
  EXPECT_EQ(exact.lines.size(), 10'000u);
  EXPECT_FALSE(exact.truncated);

  const PreviewContent wide = must_load(r, "wide.cpp");
  EXPECT_EQ(wide.lines.size(), 100u);
  EXPECT_FALSE(wide.colourable);  // more than 524,288 bytes
}

TEST(Preview, LongLinesAreCutOnACharacterBoundary) {
  TempRepo r;
  r.write("f.txt", "0123456789ABCDEF\nnext\n\xC3\xA9\xC3\xA9\xC3\xA9\n");
  PreviewLimits limits;
  limits.max_line_bytes = 5;
  const PreviewContent p = must_load(r, "f.txt", limits);
  EXPECT_THAT(p.lines, ElementsAre("01234\u2026", "next", "\xC3\xA9\xC3\xA9\u2026"));
}

// A line of 100,000 bytes ("abc…" with a two-byte "é" at 50,000 and "THE-END" last, CRLF):
// the preview keeps its first 16 KiB and says how long it is; windows past the cut are read
// from the file, wherever the line is known to end or not.
TEST(PreviewLongLine, WindowsPastTheCutComeFromTheFile) {
  TempRepo r;
  std::string line(100'000, ' ');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
  line.replace(50'000, 2, "\xC3\xA9");
  line.replace(line.size() - 7, 7, "THE-END");
  r.write("long.txt", "short\n" + line + "\r\nafter\n");
  const PreviewContent p = must_load(r, "long.txt");
  ASSERT_EQ(p.lines.size(), 3u);
  ASSERT_EQ(p.cut_lines.size(), 1u);
  const CutLine cut = p.cut_lines[0];
  EXPECT_EQ(cut.line, 1u);
  EXPECT_EQ(cut.kept, 16'384u);
  EXPECT_EQ(cut.length, 100'000u) << "the read went past the cut to the line's end";

  struct Case {
    const char* name;
    bool length_known;
    std::uint64_t from;
    std::uint64_t want_from, want_to;  // the window's raw range in the line
  } cases[] = {
      {"middle", true, 30'000, 30'000, 31'000},
      {"inside a character: its next one", false, 50'001, 50'002, 51'002},
      {"near the end", false, 99'500, 99'500, 100'000},
      {"past the end, length known", true, 400'000, 99'250, 100'000},
      {"past the end, found by scanning", false, 400'000, 99'250, 100'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineWindowRequest req{p.file_size, p.modified_ns, p.line_offsets[1], cut, 0, c.from};
    if (!c.length_known) req.cut.length.reset();
    auto w = read_line_window(r.path() / "long.txt", req, 1000);
    ASSERT_TRUE(w) << w.error().message;
    EXPECT_FALSE(w->changed);
    EXPECT_EQ(w->from, c.want_from);
    EXPECT_EQ(w->to, c.want_to);
    // ASCII but the "é", which is one character: the cleaned text is the raw bytes.
    EXPECT_EQ(w->text, line.substr(c.want_from, c.want_to - c.want_from));
    if (c.want_to == 100'000) { EXPECT_EQ(w->line_length, 100'000u) << "the CR of the line end is not the line's"; }
    EXPECT_GE(w->clear_to, c.want_to);
  }

  r.write("long.txt", "short\n" + line + "\nchanged\n");
  auto w = read_line_window(r.path() / "long.txt",
                            LineWindowRequest{p.file_size, p.modified_ns, p.line_offsets[1], cut, 0, 30'000}, 1000);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->changed);
  EXPECT_TRUE(w->text.empty());
}

TEST(Preview, HugeFileStopsAtTheByteCap) {
  TempRepo r;
  // 5,000 short lines, then a gigabyte of holes (zeros that take no disk space).
  const fs::path path = r.path() / "huge.log";
  std::string head;
  for (int i = 0; i < 5'000; ++i) head += "abcdefghi\n";
  r.write("huge.log", head);
  ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);

  const long long before = bytes_read_by_process();
  const PreviewContent p = must_load(r, "huge.log");
  const long long after = bytes_read_by_process();
  ASSERT_EQ(p.lines.size(), 5'001u);
  EXPECT_EQ(p.lines[4'999], "abcdefghi");
  EXPECT_THAT(p.lines.back(), ::testing::EndsWith("\u2026"));  // the run of NULs, cut
  EXPECT_TRUE(p.truncated);
  EXPECT_FALSE(p.colourable);
  if (before >= 0 && after >= 0) { EXPECT_LT(after - before, 8LL << 20) << "read far past the cap"; }

  // A cap that ends exactly after a line, and one inside a line.
  PreviewLimits limits;
  limits.max_read_bytes = 30'000;
  const PreviewContent at_line = must_load(r, "huge.log", limits);
  EXPECT_EQ(at_line.lines.size(), 3'000u);
  EXPECT_TRUE(at_line.truncated);
  limits.max_read_bytes = 30'004;
  const PreviewContent in_line = must_load(r, "huge.log", limits);
  ASSERT_EQ(in_line.lines.size(), 3'001u);
  EXPECT_EQ(in_line.lines.back(), "abcd\u2026");

  // All holes: binary, from the first bytes.
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
  EXPECT_TRUE(must_load(r, "huge.log").is_binary);
}

// A line asked for (a search hit) is in the window wherever it is in the file, with at most
// half the limits before it; a line near the top keeps the window at the top.
TEST(Preview, AWindowAroundALineAskedFor) {
  TempRepo r;
  r.write("long.cpp", numbered_lines(20'000));
  std::string wide;  // 20,000 lines of 1,000 bytes: the byte cap holds about 4,000 of them
  for (int i = 1; i <= 20'000; ++i) {
    std::string l = "w" + std::to_string(i) + " ";
    wide += l + std::string(999 - l.size(), '.') + "\n";
  }
  r.write("wide.txt", wide);
  const PreviewLimits limits;

  struct Case {
    const char* rel;
    std::uint64_t around;  // 0-based
    std::uint64_t first_line;
    std::size_t lines;
    std::string at_target;
  } cases[] = {
      {"long.cpp", 14'999, 9'999, 10'000, "int v15000 = 15000;"},
      {"long.cpp", 19'999, 14'999, 5'001, "int v20000 = 20000;"},  // the last line
      {"long.cpp", 5'000, 0, 10'000, "int v5001 = 5001;"},         // in the first window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rel) + " around " + std::to_string(c.around));
    auto got = load_preview(r.path(), c.rel, limits, c.around);
    ASSERT_TRUE(got.ok());
    const PreviewContent& p = *got;
    EXPECT_EQ(p.first_line, c.first_line);
    EXPECT_EQ(p.lines.size(), c.lines);
    ASSERT_GT(p.first_line + p.lines.size(), c.around);
    EXPECT_EQ(p.lines[c.around - p.first_line].rfind(c.at_target, 0), 0u);
    EXPECT_FALSE(p.colourable);
  }

  // Long lines: the byte cap shapes the window the same way, half of it before the line.
  auto w = load_preview(r.path(), "wide.txt", limits, 14'999);
  ASSERT_TRUE(w.ok());
  ASSERT_LE(w->first_line, 14'999u);
  ASSERT_GT(w->first_line + w->lines.size(), 14'999u);
  EXPECT_EQ(w->lines[14'999 - w->first_line].rfind("w15000 ", 0), 0u);
  const std::size_t before = 14'999 - w->first_line;
  EXPECT_LE(before * 999, limits.max_read_bytes / 2);
  EXPECT_GT(before * 999, limits.max_read_bytes / 2 - 999);
  EXPECT_LE(w->lines.size() * 999, limits.max_read_bytes + 64 * 1024);
  EXPECT_GT(w->lines.size(), before + 1000) << "lines after it too";

  // A line past the end (the file shrank since it was searched): its last lines.
  r.write("short.txt", numbered_lines(30));
  auto shrunk = load_preview(r.path(), "short.txt", limits, 15'000);
  ASSERT_TRUE(shrunk.ok());
  EXPECT_EQ(shrunk->first_line, 0u);
  EXPECT_EQ(shrunk->lines.size(), 30u);
}

TEST(Preview, OnlyRegularFilesAreRead) {
  TempRepo r;
  r.write("real.txt", "hello\n");
  r.write("dir/x.txt", "");
  ASSERT_EQ(::mkfifo((r.path() / "pipe").c_str(), 0600), 0);
  r.symlink("real.txt", "link.txt");
  r.symlink("pipe", "link_to_pipe");
  r.symlink("nowhere", "dangling");

  EXPECT_THAT(must_load(r, "link.txt").lines, ElementsAre("hello"));

  struct Case {
    const char* rel;
    const char* error;
  };
  const Case cases[] = {
      {"pipe", "a FIFO"},  // would block a plain open until a writer came
      {"link_to_pipe", "a FIFO"}, {"dir", "a directory"}, {"dangling", "cannot open"}, {"missing.txt", "cannot open"},
  };
  for (const Case& c : cases) {
    auto p = load_preview(r.path(), c.rel);
    ASSERT_FALSE(p.ok()) << c.rel;
    EXPECT_THAT(p.error().message, HasSubstr(c.error)) << c.rel;
  }

  // A device is reported without being opened.
  auto dev = load_preview("/dev", "null");
  ASSERT_FALSE(dev.ok());
  EXPECT_THAT(dev.error().message, HasSubstr("character device"));
}

TEST(Preview, PathThatIsNotTextIsShownWithReplacements) {
  TempRepo r;
  r.write("caf\xE9.txt", "x\n");
  const PreviewContent p = must_load(r, "caf\xE9.txt");
  EXPECT_EQ(p.file_path, "caf\uFFFD.txt");
  EXPECT_THAT(p.lines, ElementsAre("x"));
}

// Copying a selection gives the file's own bytes, whatever the preview drew in their place.
TEST(PreviewCopy, SelectedBytesAreTheFilesOwn) {
  TempRepo r;
  const std::string long_line = std::string(40 * 1024, 'L') + "END";  // drawn cut at 16 KiB
  const std::string content =
      "\tint x = 1;\t// tab\r\n"
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E wide\n"
      "esc \x1b[31mred\x1b[0m\n" +
      long_line +
      "\n"
      "last";
  r.write("f.txt", content);
  const PreviewContent c = must_load(r, "f.txt");
  ASSERT_EQ(c.lines.size(), 5u);
  ASSERT_LT(c.lines[3].size(), long_line.size()) << "the preview keeps the long line cut";
  const auto end_of = [&](std::size_t line) { return c.lines[line].size(); };

  struct Case {
    const char* name;
    LineRange range;
    std::string want;
  } cases[] = {
      {"a line with tabs, without its CR LF", {0, 0, 0, end_of(0)}, "\tint x = 1;\t// tab"},
      {"from inside a tab's spaces", {0, 2, 0, 5}, "\ti"},  // drawn "    int": the tab is taken whole
      {"across lines: the file's own line end",
       {0, 0, 1, end_of(1)},
       "\tint x = 1;\t// tab\r\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E wide"},
      {"wide characters", {1, 3, 1, 9}, "\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"an escape byte, not its picture", {2, 0, 2, end_of(2)}, "esc \x1b[31mred\x1b[0m"},
      {"a long line whole, past the cut", {3, 0, 3, end_of(3)}, long_line},
      {"from the drawn part of a long line on, into the next", {3, 16'000, 4, 2}, long_line.substr(16'000) + "\nla"},
      {"the last line without a terminator", {4, 0, 4, end_of(4)}, "last"},
      {"from a line's end to the next one's start", {1, end_of(1), 2, 0}, "\n"},
      {"nothing", {2, 3, 2, 3}, ""},
  };
  for (const Case& k : cases) {
    const SelectedBytes got = read_selected_bytes(r.path() / "f.txt", c, k.range, 256 * 1024);
    EXPECT_FALSE(got.fault) << k.name;
    EXPECT_EQ(got.bytes, k.want) << k.name;
  }
}

TEST(PreviewCopy, WindowAroundALineCopiesThatLine) {
  TempRepo r;
  r.write("long.cpp", numbered_lines(20'000));
  PreviewLimits limits;
  limits.max_lines = 100;
  auto got = load_preview(r.path(), "long.cpp", limits, 15'000);
  ASSERT_TRUE(got.ok());
  const PreviewContent& p = *got;
  ASSERT_GT(p.first_line, 0u);
  const std::size_t i = static_cast<std::size_t>(15'000 - p.first_line);
  const SelectedBytes copy = read_selected_bytes(r.path() / "long.cpp", p, {i, 0, i + 1, p.lines[i + 1].size()}, 1024);
  EXPECT_EQ(copy.bytes, "int v15001 = 15001;\nint v15002 = 15002;");
}

TEST(PreviewCopy, TooLargeChangedAndUnreadableCopyNothing) {
  TempRepo r;
  r.write("f.txt", std::string(1 << 20, 'x') + "\nshort\n");  // a 1 MiB line
  const PreviewContent c = must_load(r, "f.txt");
  const fs::path f = r.path() / "f.txt";
  const long long before = bytes_read_by_process();
  EXPECT_EQ(read_selected_bytes(f, c, {0, 0, 0, c.lines[0].size()}, 256 * 1024).fault, CopyFault::TooLarge);
  if (before >= 0) { EXPECT_LT(bytes_read_by_process() - before, 512 * 1024) << "a refused copy stops reading"; }
  EXPECT_EQ(read_selected_bytes(f, c, {1, 0, 1, 5}, 4).fault, CopyFault::TooLarge);
  EXPECT_EQ(read_selected_bytes(f, c, {1, 0, 1, 5}, 5).bytes, "short");

  PreviewContent hand_made;
  hand_made.lines = {"short"};
  EXPECT_EQ(read_selected_bytes(f, hand_made, {0, 0, 0, 5}, 100).fault, CopyFault::Unreadable);

  r.write("f.txt", "shorter now\n");
  EXPECT_EQ(read_selected_bytes(f, c, {1, 0, 1, 5}, 100).fault, CopyFault::Changed);
  fs::remove(f);
  EXPECT_EQ(read_selected_bytes(f, c, {1, 0, 1, 5}, 100).fault, CopyFault::Unreadable);
}

}  // namespace
}  // namespace quor::files
