// The literal content searcher: matching, reading files line by line, hit texts, and the
// parallel driver, on real files in temporary directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/utf8.h"
#include "gitfix/git_fixture.h"
#include "search/searcher.h"

namespace quor::search {

// Declared in the library's own namespace so that GoogleTest's argument-dependent lookup finds it
// and prints a failed ByteRange as a half-open range, e.g. "[4,8)".
inline void PrintTo(const ByteRange& r, std::ostream* os) { *os << "[" << r.start << "," << r.end << ")"; }

namespace {

using namespace std::string_literals;
using gitfix::TempRepo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both letters fold to ASCII letters (the Kelvin sign to k, the long s to s) but take three and
// two bytes, so a caseless match can be longer in bytes than its query.
const std::string kKelvin = "\xE2\x84\xAA";  // U+212A KELVIN SIGN
const std::string kLongS = "\xC5\xBF";       // U+017F LATIN SMALL LETTER LONG S

// Records a failure naming the query when the build is refused, then falls back to a matcher built
// from "?" so the test can go on instead of dereferencing an error.
Matcher matcher(std::string_view q, Matcher::Engine e = Matcher::Engine::Auto) {
  auto m = Matcher::build(q, e);
  EXPECT_TRUE(m.ok()) << q;
  return m.ok() ? *m : *Matcher::build("?");
}

// One reported line as the test keeps it: an owned copy of the line text, so it can still be
// compared after the search has returned. The defaulted == compares all three fields.
struct Found {
  std::uint64_t line;
  std::string text;
  ByteRange match;
  friend bool operator==(const Found&, const Found&) = default;
  friend void PrintTo(const Found& f, std::ostream* os) {
    *os << f.line << ":" << ::testing::PrintToString(f.text) << " [" << f.match.start << "," << f.match.end << ")";
  }
};

// The searcher's verdict for the file together with every line the sink was handed, in delivery
// order.
struct FileRun {
  FileOutcome outcome;
  std::vector<Found> lines;
};

// Each call builds a fresh FileSearcher. The sink returns true on every hit, so the search runs to
// the end of the file unless the cancel flags stop it.
FileRun search_path(const std::string& path, std::string_view query, CancelFlags cancel = {}) {
  FileSearcher s(matcher(query));
  FileRun run;
  run.outcome = s.search(
      path.c_str(),
      [&](const LineMatch& m) {
        run.lines.push_back({m.line_number, std::string(m.line), m.match});
        return true;
      },
      cancel);
  return run;
}

// A bare temporary directory with no git repository, which is all the file-level tests need.
TempRepo plain_dir() { return TempRepo(TempRepo::Options{.init = false}); }

// ---- Matching ---------------------------------------------------------------------------

TEST(SearcherMatch, SmartCaseLiteralAndUnicodeFolding) {
  struct Case {
    std::string query, hay;
    std::optional<ByteRange> want;
  };
  // Ranges are half-open byte offsets into hay, and nullopt means no match. A query with no
  // upper-case letter is caseless, and one with any upper-case letter is exact. Example: "kelvins"
  // in "5 " + Kelvin + "ELVIN" + long s starts at byte 2. The Kelvin sign spans bytes 2 to 5,
  // "ELVIN" spans 5 to 10 and the long s spans 10 to 12, giving {2,12}.
  const std::vector<Case> cases = {
      {"main", "int MAIN()", ByteRange{4, 8}},
      {"main", "Main", ByteRange{0, 4}},
      {"Main", "main MAIN Main", ByteRange{10, 14}},
      {"Main", "main", std::nullopt},
      {"a.b", "axb a.b", ByteRange{4, 7}},
      {".*(", "x.*y .*(", ByteRange{5, 8}},
      {"\\d+", "12 \\d+", ByteRange{3, 6}},
      {"k", kKelvin, ByteRange{0, 3}},
      {"s", kLongS, ByteRange{0, 2}},
      {"kelvins", "5 " + kKelvin + "ELVIN" + kLongS, ByteRange{2, 12}},
      {"static int", "STATIC INT x", ByteRange{0, 10}},
      {"static int", kLongS + "tatic int", ByteRange{0, 11}},
      {"K", kKelvin + "k", std::nullopt},                           // upper case: exact
      {kKelvin, "k K " + kKelvin, ByteRange{4, 7}},                 // KELVIN SIGN is upper case itself
      {kLongS, "S", ByteRange{0, 1}},                               // long s is lower case: caseless
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", ByteRange{0, 5}},  // été finds ÉTÉ
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", std::nullopt},     // Été is exact
      {"todo", "// ToDo: x", ByteRange{3, 7}},
      {"xyz", "xy", std::nullopt},
      {"a\nb", "a\nb", std::nullopt},  // no line holds a line feed
  };
  for (const Case& c : cases) {
    // The same expectation must hold for Auto and for the forced General engine, so whichever
    // engine Auto picks gives the same answer.
    for (auto engine : {Matcher::Engine::Auto, Matcher::Engine::General}) {
      EXPECT_EQ(matcher(c.query, engine).find(c.hay), c.want)
          << "query " << ::testing::PrintToString(c.query) << " in " << ::testing::PrintToString(c.hay)
          << (engine == Matcher::Engine::Auto ? "" : " (general)");
    }
  }
  // Caselessness follows smart case: "main" has no upper-case letter, while "Main" does.
  EXPECT_TRUE(matcher("main").caseless());
  EXPECT_FALSE(matcher("Main").caseless());
  // An empty query and a query that is not valid UTF-8 are both refused at build time.
  EXPECT_FALSE(Matcher::build("").ok());
  EXPECT_FALSE(Matcher::build("a\xFF").ok());
}

// The fast ASCII engine must agree with PCRE2's caseless UTF matching on every character
// whose case mappings lead to or from ASCII, and on the position of the leftmost match when
// the two-form letters k and s sit around the anchors.
TEST(SearcherMatch, FastEnginesAgreeWithTheGeneralOne) {
  // Seeded with the two letters, then extended with every code point from 0x80 up to 0x20000 whose
  // lower, upper or title mapping lands in ASCII.
  std::vector<std::string> related = {kKelvin, kLongS};
  for (utf8proc_int32_t cp = 0x80; cp < 0x20000; ++cp) {
    if (utf8proc_tolower(cp) < 0x80 || utf8proc_toupper(cp) < 0x80 || utf8proc_totitle(cp) < 0x80)
      related.push_back(utf8::encode(static_cast<char32_t>(cp)));
  }
  // Every printable ASCII character from 0x20 to 0x7E is tried as a one-character query.
  for (char q = 0x20; q < 0x7F; ++q) {
    const std::string query(1, q);
    Matcher fast = matcher(query), general = matcher(query, Matcher::Engine::General);
    for (const std::string& c : related) {
      // Wrapping the candidate in "x" and "y" puts it at offset 1, so both where a match starts
      // and its full byte length are compared.
      const std::string hay = "x" + c + "y";
      EXPECT_EQ(fast.find(hay), general.find(hay)) << query << " in " << hay;
    }
  }

  // Random texts over pieces that stress the variable-length letters.
  const std::vector<std::string> pieces = {"a", "b", "s", "S", "k", "K", kLongS, kKelvin, " ", "\xC3\xA9"};
  // A fixed seed makes any failing random case reproduce.
  std::mt19937 rng(7);
  // Concatenates n pieces drawn from the first `alphabet` entries of pieces.
  auto pick = [&](std::size_t n, std::size_t alphabet) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % alphabet];
    return s;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string query = pick(1 + rng() % 4, 5);  // a, b, s, S, k: mostly caseless
    const std::string hay = pick(rng() % 24, pieces.size());
    // The start offset can land inside a multibyte letter, and both engines must still agree
    // there. An empty hay uses 0 to avoid a modulo by zero.
    const std::size_t from = hay.empty() ? 0 : rng() % hay.size();
    Matcher fast = matcher(query), general = matcher(query, Matcher::Engine::General);
    // ASSERT stops at the first disagreement rather than reporting up to 3000 of them.
    ASSERT_EQ(fast.find(hay, from), general.find(hay, from))
        << ::testing::PrintToString(query) << " in " << ::testing::PrintToString(hay) << " from " << from;
  }
}

// ---- One file ---------------------------------------------------------------------------

TEST(SearcherFile, LinesTerminatorsEncodingAndBinaryData) {
  // Exactly one read block with no line feed in it.
  const std::string block(kReadChunk, 'x');
  std::string late_nul;  // a NUL after the first block ends the file there
  for (int i = 0; late_nul.size() <= kReadChunk; ++i) late_nul += i == 3 ? "foo one\n" : "padding line\n";
  // Counts the lines before "foo two", so "foo two" is line late_lines + 1.
  const std::uint64_t late_lines = std::count(late_nul.begin(), late_nul.end(), '\n');
  late_nul += "foo two";
  // This NUL sits on the same line as "foo two". The expected hits keep "foo two" and drop "foo
  // three", so the search treats the file as ending at the NUL.
  late_nul += '\0';
  late_nul += "foo three\n";

  struct Case {
    std::string name, content;
    FileOutcome outcome;
    std::vector<Found> want;
  };
  const std::vector<Case> cases = {
      {"crlf", "a foo\r\nbar\r\nfoo\r\n", FileOutcome::Searched, {{1, "a foo", {2, 5}}, {3, "foo", {0, 3}}}},
      {"no final line feed", "x\nfoo", FileOutcome::Searched, {{2, "foo", {0, 3}}}},
      {"lone carriage return kept", "foo\r", FileOutcome::Searched, {{1, "foo\r", {0, 3}}}},
      {"one hit per line, the first match", "foo foo foo\n", FileOutcome::Searched, {{1, "foo foo foo", {0, 3}}}},
      {"invalid UTF-8 line gives nothing", "foo \xFF\nfoo ok\n", FileOutcome::Searched, {{2, "foo ok", {0, 3}}}},
      {"NUL in the first block", "foo\n\0foo\n"s, FileOutcome::Binary, {}},
      {"NUL after the first block",
       late_nul,
       FileOutcome::Searched,
       {{4, "foo one", {0, 3}}, {late_lines + 1, "foo two", {0, 3}}}},
      {"empty file", "", FileOutcome::Searched, {}},
      {"line numbers across blocks",
       block + "\n" + std::string(200000, '\n') + "a foo\n",
       FileOutcome::Searched,
       {{200002, "a foo", {2, 5}}}},
      {"line longer than a block",
       "foo\n" + block + block + "foo\n",
       FileOutcome::Searched,
       {{1, "foo", {0, 3}}, {2, block + block + "foo", {2 * kReadChunk, 2 * kReadChunk + 3}}}},
  };
  TempRepo dir = plain_dir();
  for (const Case& c : cases) {
    // The same file name is rewritten for every case.
    dir.write("f", c.content);
    FileRun run = search_path((dir.path() / "f").string(), "foo");
    EXPECT_EQ(run.outcome, c.outcome) << c.name;
    EXPECT_EQ(run.lines, c.want) << c.name;
  }
}

// A line too long to hold whole is searched as it streams past; its hit has the line's
// beginning as its text, and the lines after it are searched as usual.
TEST(SearcherFile, ALineOverTheCapHidesNothingAfterIt) {
  // Twice the cap, so the line is handled in pieces. head is the line's first kHitTextChars bytes,
  // all 'y', which is the hit text whenever the match is not inside the first piece.
  const std::string big(2 * kMaxLineBytes, 'y');
  const std::string head(kHitTextChars, 'y');
  const std::size_t seam = kMaxLineBytes;  // where the first piece ends
  // Returns big with `what` written over it from byte i, leaving its length unchanged.
  auto at = [&](std::size_t i, const std::string& what) {
    std::string l = big;
    l.replace(i, what.size(), what);
    return l;
  };
  struct Case {
    std::string name, content;
    std::vector<Found> want;
  } cases[] = {
      {"a match on both sides of a 2 MiB line", "foo\n" + big + "\nfoo\n", {{1, "foo", {0, 3}}, {3, "foo", {0, 3}}}},
      {"crlf after it, no final line feed", "foo\r\n" + big + "\r\nx foo", {{1, "foo", {0, 3}}, {3, "x foo", {2, 5}}}},
      {"in its first piece: the piece is its text",
       at(10, "foo") + "\nfoo\n",
       {{1, at(10, "foo").substr(0, seam), {10, 13}}, {2, "foo", {0, 3}}}},
      {"across the seam of its pieces",
       at(seam - 1, "foo") + "\nfoo\n",
       {{1, head, {seam - 1, seam + 2}}, {2, "foo", {0, 3}}}},
      {"at its very end, at the end of the file", at(big.size() - 3, "foo"), {{1, head, {big.size() - 3, big.size()}}}},
      {"one hit for the line, the first",
       at(seam + 5, "foo").replace(seam + 99, 3, "foo") + "\n",
       {{1, head, {seam + 5, seam + 8}}}},
      {"not UTF-8 further on: no hit for it", at(seam + 5, "foo\xFF") + "\nfoo\n", {{2, "foo", {0, 3}}}},
      {"two long lines in a row", "foo\n" + big + "\n" + big + "\nfoo\n", {{1, "foo", {0, 3}}, {4, "foo", {0, 3}}}},
  };
  TempRepo dir = plain_dir();
  for (const Case& c : cases) {
    dir.write("f", c.content);
    FileRun run = search_path((dir.path() / "f").string(), "foo");
    // Lines over the cap do not change the verdict: every case still ends as Searched.
    EXPECT_EQ(run.outcome, FileOutcome::Searched) << c.name;
    EXPECT_EQ(run.lines, c.want) << c.name;
  }
}

TEST(SearcherFile, NeverReadsOrBlocksOnWhatIsNotARegularFile) {
  TempRepo dir = plain_dir();
  dir.write("target", "foo\n");
  dir.symlink("target", "link");
  const std::string fifo = (dir.path() / "fifo").string();
  // The named pipe has no writer, so a reader that opened it blindly would wait forever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // A FIFO without a writer would block a plain open(); guard the test against that.
  auto fut = std::async(std::launch::async, [&] { return search_path(fifo, "foo").outcome; });
  // Opening the write end without blocking lets a reader stuck in open() return, so the test can
  // report the hang instead of hanging itself.
  if (fut.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // release the stuck reader
    if (w >= 0) ::close(w);
    ADD_FAILURE() << "searching a FIFO blocked";
    // The task captures fifo by reference, so it must end before this scope's locals go away.
    fut.wait();
  } else {
    EXPECT_EQ(fut.get(), FileOutcome::NotRegular);
  }

  // The link points at a regular file and is still refused, so the link is not followed. The
  // character device and the directory are refused too.
  EXPECT_EQ(search_path((dir.path() / "link").string(), "foo").outcome, FileOutcome::NotRegular);
  EXPECT_EQ(search_path("/dev/null", "foo").outcome, FileOutcome::NotRegular);
  EXPECT_EQ(search_path(dir.path().string(), "foo").outcome, FileOutcome::NotRegular);
  // A missing path is an Error rather than NotRegular.
  EXPECT_EQ(search_path((dir.path() / "missing").string(), "foo").outcome, FileOutcome::Error);
  EXPECT_EQ(search_path((dir.path() / "target").string(), "foo").lines.size(), 1u);
}

TEST(SearcherFile, CancellationAndStopTakeEffectWithinTheFile) {
  TempRepo dir = plain_dir();
  std::string content;
  while (content.size() < 16 * kReadChunk) content += "foo bar\n";
  // Every line is exactly eight bytes, so this is the number of lines and of "bar" hits.
  const std::size_t total = content.size() / 8;
  dir.write("big", content);
  const std::string path = (dir.path() / "big").string();

  // Cancelled on the first hit: the block in hand is finished, nothing after it is read.
  std::atomic<bool> cancel{false};
  FileSearcher s(matcher("foo"));
  std::size_t seen = 0;
  FileOutcome out = s.search(
      path.c_str(),
      [&](const LineMatch&) {
        // The flag is raised on the first hit. All hits in the block already read are still
        // delivered, and one block holds kReadChunk / 8 of the eight-byte lines.
        cancel = true;
        ++seen;
        return true;
      },
      CancelFlags{nullptr, &cancel});
  EXPECT_EQ(out, FileOutcome::Cancelled);
  EXPECT_EQ(seen, kReadChunk / 8);

  // The sink stops the file at once; the same searcher then reads the next file in full.
  seen = 0;
  // On the third hit ++seen gives 3, and 3 < 3 is false, so the sink returns false and the file
  // ends as Stopped.
  out = s.search(path.c_str(), [&](const LineMatch&) { return ++seen < 3; });
  EXPECT_EQ(out, FileOutcome::Stopped);
  EXPECT_EQ(seen, 3u);
  // Searching the same file again for another word still reaches every line.
  EXPECT_EQ(search_path(path, "bar").lines.size(), total);
}

TEST(SearcherHitText, CutToTwoHundredFiftyCharactersWithTheRangeClipped) {
  const std::string e = "\xC3\xA9";  // two bytes, one character
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += e;
  struct Case {
    std::string line;
    ByteRange match;
    std::size_t text_bytes;
    ByteRange want;
  };
  // The text is cut to 250 characters, not bytes. A match starting at or past the cut is reported
  // as {0,0}, and one straddling the cut is clipped to it. Example: each accented letter takes two
  // bytes, so 250 characters are 500 bytes, and {496,500} lies wholly inside the cut.
  const std::vector<Case> cases = {
      {"short foo", {6, 9}, 9, {6, 9}},
      {std::string(300, 'a'), {260, 263}, 250, {0, 0}},      // starts beyond the cut
      {std::string(300, 'a'), {250, 253}, 250, {0, 0}},      // starts right at the cut
      {std::string(300, 'a'), {248, 253}, 250, {248, 250}},  // straddles it
      {accented, {496, 500}, 500, {496, 500}},               // characters, not bytes
      {accented + "x", {598, 601}, 500, {0, 0}},
  };
  for (const Case& c : cases) {
    HitText h = cut_hit(LineMatch{1, c.line, c.match});
    EXPECT_EQ(h.text, c.line.substr(0, c.text_bytes));
    EXPECT_EQ((ByteRange{h.match_start, h.match_end}), c.want) << c.match.start;
  }
}

// ---- Many files -------------------------------------------------------------------------

// Visits the files from two threads at once, as the walker does.
FileSource two_thread_source(std::vector<std::pair<std::string, std::string>> files) {
  // The returned source owns its file list. A shared atomic index hands out each file once, and a
  // visit returning false tells both threads to stop.
  return [files = std::move(files)](FileVisitor visit) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto run = [&] {
      for (std::size_t i; !stop && (i = next++) < files.size();) {
        if (!visit(FileRef{files[i].first, files[i].second})) stop = true;
      }
    };
    // The calling thread works alongside the new one. The join must come before returning because
    // run captures next, stop and files by reference.
    std::thread t(run);
    run();
    t.join();
  };
}

// The sink may be called from both threads at once, so the mutex guards every field. The lambda
// captures this, so the Collected must outlive the search. std::map keeps paths sorted, which the
// tree test relies on.
struct Collected {
  std::mutex mu;
  std::vector<std::vector<Hit>> batches;
  std::map<std::string, std::vector<std::uint64_t>> lines_by_file;
  std::size_t hits = 0;
  BatchSink sink() {
    return [this](std::vector<Hit>&& b) {
      std::lock_guard l(mu);
      for (const Hit& h : b) lines_by_file[h.path].push_back(h.line_number);
      hits += b.size();
      batches.push_back(std::move(b));
    };
  }
};

TEST(SearcherDriver, HitLimitBatchesAndLineOrder) {
  TempRepo dir = plain_dir();
  std::vector<std::pair<std::string, std::string>> files;
  for (int f = 0; f < 12; ++f) {  // 12 files x 100 matching lines = 1200
    std::string content;
    for (int l = 0; l < 100; ++l) content += "x\nneedle " + std::to_string(l) + "\n";
    const std::string rel = "d/f" + std::to_string(f) + ".txt";
    dir.write(rel, content);
    files.emplace_back((dir.path() / rel).string(), rel);
  }
  struct Case {
    std::size_t max_hits;
    bool truncated;
    std::size_t hits;
  };
  // With a limit of 1000 the result is truncated. A limit of 1200 equals the total and is not
  // truncated. A limit of 0 delivers all 1200 hits.
  const std::vector<Case> cases = {{1000, true, 1000}, {1200, false, 1200}, {0, false, 1200}};
  for (const Case& c : cases) {
    Collected got;
    TreeSearchOptions o;
    o.query = "needle";
    o.max_hits = c.max_hits;
    auto r = search_files(two_thread_source(files), o, got.sink());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->truncated, c.truncated) << c.max_hits;
    EXPECT_EQ(r->hits, c.hits);
    EXPECT_EQ(got.hits, c.hits);
    for (const auto& b : got.batches) EXPECT_LE(b.size(), 50u);
    for (const auto& [path, lines] : got.lines_by_file) {
      // Even with two threads, the hits of one file arrive in line order.
      EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << path;
      EXPECT_EQ(lines.front(), 2u) << path;  // every file starts at its first hit
    }
  }
}

TEST(SearcherDriver, CancellationAndUnusableQueries) {
  TempRepo dir = plain_dir();
  std::vector<std::pair<std::string, std::string>> files;
  for (int f = 0; f < 50; ++f) {
    const std::string rel = "f" + std::to_string(f);
    dir.write(rel, "needle\n");
    files.emplace_back((dir.path() / rel).string(), rel);
  }
  std::atomic<bool> cancel{false};
  TreeSearchOptions o;
  o.query = "needle";
  o.cancel = &cancel;
  std::size_t delivered = 0;
  // The flag is raised from inside the first batch delivered.
  auto r = search_files(two_thread_source(files), o, [&](std::vector<Hit>&& b) {
    delivered += b.size();
    cancel = true;
  });
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->cancelled);
  EXPECT_FALSE(r->truncated);
  EXPECT_LE(delivered, 3u);  // at most the files already under way on the two threads

  // Without the flag every file is searched; an empty query searches nothing; a query that
  // is not UTF-8 is refused.
  o.cancel = nullptr;
  Collected got;
  r = search_files(two_thread_source(files), o, got.sink());
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->cancelled);
  EXPECT_EQ(r->hits, 50u);
  // An empty query succeeds but searches no file.
  o.query = "";
  r = search_files(two_thread_source(files), o, got.sink());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->files, 0u);
  // A lone 0xFF byte is not UTF-8, so the whole search is refused.
  o.query = "\xFF";
  EXPECT_FALSE(search_files(two_thread_source(files), o, got.sink()).ok());
}

TEST(SearcherDriver, TreeHonoursIgnoreRulesHiddenFilesAndSpecialFiles) {
  // A default TempRepo, unlike plain_dir, is a git repository, so .gitignore applies.
  TempRepo r;
  r.write(".gitignore", "ignored.txt\nbuild/\n");
  r.write("src/main.c", "int main() { return 0; }\n");
  r.write("src/.hidden.c", "// main\n");
  r.write("ignored.txt", "main\n");
  r.write("build/out.c", "main\n");
  // The NUL makes this file binary, so its "main" gives no hit.
  r.write("bin.dat", "main\0"s);
  r.symlink("src/main.c", "link.c");
  r.write("notes/Main.md", "Main\n");
  ASSERT_EQ(::mkfifo((r.path() / "pipe").c_str(), 0600), 0);

  Collected got;
  TreeSearchOptions o;
  o.query = "main";
  o.threads = 2;
  auto res = search_tree(r.path(), o, got.sink());
  ASSERT_TRUE(res.ok()) << res.error().message;
  std::vector<std::string> paths;
  for (const auto& [p, lines] : got.lines_by_file) paths.push_back(p);
  // The ignored file and directory, the binary file, the symlink and the pipe give no hits. The
  // hidden file is still searched, and "Main.md" matches because the lower-case query is caseless.
  // Paths are relative to the root and sorted by the map.
  EXPECT_THAT(paths, ElementsAre("notes/Main.md", "src/.hidden.c", "src/main.c"));

  // A root that does not exist is an error.
  EXPECT_FALSE(search_tree(r.path() / "nope", o, got.sink()).ok());
}

}  // namespace
}  // namespace quor::search
