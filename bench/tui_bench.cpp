// Cost of one frame of the terminal writer on a large screen: filling the buffer with styled
// text, diffing it against the previous frame and producing the escape output; and the cost
// of one row of a pathological 25 MB line against a pass over that line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "term/output.h"
#include "tui/spans.h"
#include "tui/terminal.h"
#include "tui/width.h"

namespace {

using namespace quor;
using namespace quor::tui;

// Discards the bytes; counts them.
class NullOutput : public term::Output {
 public:
  explicit NullOutput(term::Size s) : size_(s) {}
  Result<void> write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return {};
  }
  Result<void> flush() override { return {}; }
  Result<term::Size> size() override { return size_; }
  std::size_t bytes_ = 0;

 private:
  term::Size size_;
};

constexpr std::uint16_t kCols = 300, kRows = 100;

// A screen of code-like rows: every few columns a new style, some wide characters, so the
// writer has to switch styles often (the worst realistic case, a highlighted diff).
void fill(Frame& f, int variant) {
  static const Style styles[] = {
      fg(Color::rgb(198, 120, 221)),
      fg(Color::rgb(152, 195, 121)).bold(),
      fg(colors::Cyan),
      fg(Color::rgb(220, 223, 228)).bg_(Color::rgb(0, 40, 0)),
      Style{}.dim(),
  };
  static const char* words[] = {"let ", "value", " = ", "compute(", "日本語", "x", ");", "  // note "};
  Buffer& b = f.buffer();
  for (std::uint16_t y = 0; y < kRows; ++y) {
    std::uint16_t x = 0;
    int k = y + variant;
    while (x < kCols) {
      x = b.set_string(x, y, words[k % 8], styles[(k + variant) % 5]);
      ++k;
    }
  }
}

void BM_FullRedraw(benchmark::State& state) {
  NullOutput out({kCols, kRows});
  Terminal term(out);
  int variant = 0;
  (void)term.draw([&](Frame& f) { fill(f, variant); });
  out.bytes_ = 0;
  for (auto _ : state) {
    ++variant;  // every cell changes from one frame to the next
    auto r = term.draw([&](Frame& f) { fill(f, variant); });
    benchmark::DoNotOptimize(r);
  }
  state.counters["bytes/frame"] = benchmark::Counter(double(out.bytes_) / state.iterations());
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_IdleFrame(benchmark::State& state) {
  NullOutput out({kCols, kRows});
  Terminal term(out);
  (void)term.draw([&](Frame& f) { fill(f, 0); });
  out.bytes_ = 0;
  for (auto _ : state) {
    auto r = term.draw([&](Frame& f) { fill(f, 0); });
    benchmark::DoNotOptimize(r);
  }
  state.counters["bytes/frame"] = benchmark::Counter(double(out.bytes_) / state.iterations());
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// The filling alone, to separate the writer's share from the drawing's.
void BM_FillOnly(benchmark::State& state) {
  Buffer buf(Rect{0, 0, kCols, kRows});
  Frame f(buf);
  for (auto _ : state) {
    buf.reset();
    fill(f, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillOnly)->Unit(benchmark::kMicrosecond);

// One visible row of a scrolled, highlighted diff: clip and mark it.
void BM_ClipAndOverlayRow(benchmark::State& state) {
  std::vector<Span> spans;
  for (int i = 0; i < 40; ++i) spans.push_back(Span::styled(i % 7 ? "token_" : "日本", fg(colors::Red)));
  const std::vector<ByteRange> ranges{{10, 14}, {50, 60}, {100, 104}};
  for (auto _ : state) {
    auto marked = overlay_match_highlight(spans, ranges, ByteRange{50, 60}, colors::Yellow, colors::Magenta);
    auto clipped = clip_spans(marked, 20, 120);
    benchmark::DoNotOptimize(clipped.data());
  }
}
BENCHMARK(BM_ClipAndOverlayRow);

// Lines of 25 MB that show nearly nothing: combining marks (2 bytes each) and NULs.
const std::vector<Span>& long_line(bool nuls) {
  static const std::vector<Span> marks = [] {
    std::string s;
    s.reserve(25'000'000);
    while (s.size() < 25'000'000) s += "\u0301";
    return std::vector<Span>{Span::raw(std::move(s))};
  }();
  static const std::vector<Span> zeros{Span::raw(std::string(25'000'000, '\0'))};
  return nuls ? zeros : marks;
}

// One 200-column row of such a line as a text view draws it every frame: clip at the
// horizontal offset, then draw the pieces. Follows the row's width, not the line's length
// (the skipped columns are walked, hence the second offset).
void BM_LongLineRow(benchmark::State& state) {
  const std::vector<Span>& spans = long_line(state.range(0) != 0);
  const auto hscroll = static_cast<std::size_t>(state.range(1));
  Buffer row(Rect{0, 0, 200, 1});
  for (auto _ : state) {
    auto pieces = clip_spans(spans, hscroll, 200);
    benchmark::DoNotOptimize(row.set_spans(0, 0, pieces, 200));
  }
}
BENCHMARK(BM_LongLineRow)
    ->ArgNames({"nul", "hscroll"})
    ->ArgsProduct({{0, 1}, {0, 1000}})
    ->Unit(benchmark::kMicrosecond);

// Peers in the same run: one walk over the whole line measuring it (what a clip that walked
// the line from its start cost per row and frame), and one memchr over its bytes (the least
// any whole-line pass costs).
void BM_LongLineWholeWalk(benchmark::State& state) {
  const std::string& text = long_line(state.range(0) != 0)[0].text;
  for (auto _ : state) benchmark::DoNotOptimize(str_width(text));
}
BENCHMARK(BM_LongLineWholeWalk)->ArgNames({"nul"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LongLineMemchr(benchmark::State& state) {
  const std::string& text = long_line(state.range(0) != 0)[0].text;
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(text.data(), 'x', text.size()));
}
BENCHMARK(BM_LongLineMemchr)->ArgNames({"nul"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
