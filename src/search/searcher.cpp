#include "search/searcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utf8.h"
#include "search/searcher_file.h"
#include "search/searcher_literal.h"

namespace quor::search {

struct Matcher::Impl {
  bool caseless = false;
  std::size_t longest = 0;
  bool never = false;  // the query holds a line feed: no line can contain it
  std::optional<detail::LiteralFinder> literal;
  pcre2_code* re = nullptr;
  bool jit = false;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { pcre2_code_free(re); }
};

namespace {

bool has_upper(std::string_view s) {
  bool upper = false;
  utf8::for_each(s, [&](char32_t cp, std::size_t, std::size_t) {
    auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    if (cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LT) upper = true;
  });
  return upper;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One match-data block per thread, shared by every matcher (a literal has one group).
pcre2_match_data* thread_match_data() {
  struct Holder {
    pcre2_match_data* md = pcre2_match_data_create(1, nullptr);
    ~Holder() { pcre2_match_data_free(md); }
  };
  thread_local Holder h;
  return h.md;
}

std::size_t count_line_feeds(const char* p, std::size_t n) {
  std::size_t count = 0, i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (n - i >= 16) {
    // Per-byte counters (0 - (-1) per match) summed before any of them can wrap.
    std::size_t blocks = std::min<std::size_t>((n - i) / 16, 255);
    __m128i acc = zero;
    for (std::size_t b = 0; b < blocks; ++b, i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, lf));
    }
    __m128i sums = _mm_sad_epu8(acc, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

// The last line feed of p[0, n), or null (memrchr is not everywhere). Eight bytes a step.
const char* last_line_feed(const char* p, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    w ^= kOnes * '\n';
    if ((w - kOnes) & ~w & kHighs) break;  // some byte of the word is a line feed
    n -= 8;
  }
  while (n > 0) {
    if (p[--n] == '\n') return p + n;
  }
  return nullptr;
}

bool valid_utf8(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    while (n - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    if (i == n) break;
    utf8::Decoded d = utf8::decode(s, i);
    if (!d.valid) return false;
    i += d.len;
  }
  return true;
}

struct BlockResult {
  bool stopped = false;
  std::uint64_t next_line = 0;  // the number of the line after the block
};

// Searches the lines of block[0, end), which ends at a line feed or at the end of the file.
// The matcher runs over the whole block; lines are cut out only around matches.
BlockResult search_block(const Matcher& matcher, const char* block, std::size_t end, std::uint64_t line,
                         LineSink sink) {
  const std::string_view all(block, end);
  std::size_t pos = 0;      // where the next line starts
  std::size_t counted = 0;  // line feeds before this offset are in `line`
  while (pos < end) {
    std::optional<ByteRange> m = matcher.find(all, pos);
    if (!m) break;
    const char* before = last_line_feed(block + pos, m->start - pos);
    const std::size_t start = before ? static_cast<std::size_t>(before - block) + 1 : pos;
    const auto* after = static_cast<const char*>(std::memchr(block + m->start, '\n', end - m->start));
    const std::size_t stop = after ? static_cast<std::size_t>(after - block) : end;
    std::size_t content_end = stop;
    if (after && stop > start && block[stop - 1] == '\r') content_end = stop - 1;

    line += count_line_feeds(block + counted, start - counted);
    counted = start;
    if (m->end > content_end) {
      // The match took the carriage return of the terminator: look again within the line.
      m = matcher.find(std::string_view(block, content_end), m->start + 1);
    }
    std::string_view text(block + start, content_end - start);
    if (m && valid_utf8(text)) {
      LineMatch lm{line, text, {m->start - start, m->end - start}};
      if (!sink(lm)) return {true, line};
    }
    pos = stop + 1;
  }
  if (end > counted) line += count_line_feeds(block + counted, end - counted);
  return {false, line};
}

// A character boundary at or after `i` (at most three continuation bytes away).
std::size_t boundary_after(const char* p, std::size_t n, std::size_t i) {
  while (i < n && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// A character boundary at or before `n`: an incomplete sequence at the end is left out.
std::size_t boundary_before(const char* p, std::size_t n) {
  std::size_t i = n;
  while (i > 0 && n - i < 4 && (static_cast<unsigned char>(p[i - 1]) & 0xC0) == 0x80) --i;
  if (i == 0 || n - i >= 4) return n;
  const auto lead = static_cast<unsigned char>(p[i - 1]);
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return n - (i - 1) < need ? i - 1 : n;
}

// The first match in a piece of a line too long to hold whole, `at` bytes into that line;
// the piece may start and end inside a character. The line's first piece is its own text;
// a match further on comes with `head`, the line's beginning, as its text and its offsets in
// the whole line (past the end of the text). `found` tells that the line is done: it gave its
// hit, or a piece that is not UTF-8 means it gives none. True when the sink said stop.
bool search_piece(const Matcher& matcher, const char* p, std::size_t n, std::uint64_t line, std::size_t at,
                  std::string_view head, LineSink sink, bool& found) {
  const std::size_t from = boundary_after(p, n, 0);
  const std::size_t to = boundary_before(p, n);
  if (from >= to) return false;
  const std::string_view text(p + from, to - from);
  std::optional<ByteRange> m = matcher.find(text);
  if (!m) return false;
  found = true;
  if (!valid_utf8(text)) return false;
  if (at == 0 && from == 0) return !sink(LineMatch{line, text, *m});
  return !sink(LineMatch{line, head, {at + from + m->start, at + from + m->end}});
}

}  // namespace

Result<Matcher> Matcher::build(std::string_view query, Engine engine) {
  if (query.empty()) return Error{"empty query"};
  if (!utf8::is_valid(query)) return Error{"the query is not valid UTF-8"};
  auto impl = std::make_shared<Impl>();
  impl->caseless = !has_upper(query);
  // Each character matches one character (simple case folding), of at most four bytes.
  impl->longest = 4 * query.size();
  if (query.find('\n') != std::string_view::npos) {
    impl->never = true;
    return Matcher(std::move(impl));
  }
  if (engine == Engine::Auto && (!impl->caseless || is_ascii(query))) {
    impl->literal = detail::LiteralFinder::make(query, impl->caseless);
    if (impl->literal) return Matcher(std::move(impl));
  }
  std::uint32_t options = PCRE2_LITERAL | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (impl->caseless) options |= PCRE2_CASELESS;
  int code = 0;
  PCRE2_SIZE offset = 0;
  impl->re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(query.data()), query.size(), options, &code, &offset, nullptr);
  if (!impl->re) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(code, msg, sizeof msg);
    return Error{reinterpret_cast<const char*>(msg)};
  }
  impl->jit = pcre2_jit_compile(impl->re, PCRE2_JIT_COMPLETE) == 0;
  return Matcher(std::move(impl));
}

bool Matcher::caseless() const { return impl_->caseless; }

std::size_t Matcher::longest_match() const { return impl_->longest; }

std::optional<ByteRange> Matcher::find(std::string_view hay, std::size_t from) const {
  const Impl& m = *impl_;
  if (m.never || from >= hay.size()) return std::nullopt;
  if (m.literal) {
    auto s = m.literal->find(hay.data(), hay.size(), from);
    if (!s) return std::nullopt;
    return ByteRange{s->start, s->end};
  }
  pcre2_match_data* md = thread_match_data();
  auto subject = reinterpret_cast<PCRE2_SPTR>(hay.data());
  int rc = m.jit ? pcre2_jit_match(m.re, subject, hay.size(), from, 0, md, nullptr)
                 : pcre2_match(m.re, subject, hay.size(), from, 0, md, nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  return ByteRange{ov[0], ov[1]};
}

FileSearcher::FileSearcher(Matcher matcher) : matcher_(std::move(matcher)) {}
FileSearcher::FileSearcher(FileSearcher&&) noexcept = default;
FileSearcher& FileSearcher::operator=(FileSearcher&&) noexcept = default;
FileSearcher::~FileSearcher() = default;

FileOutcome FileSearcher::search(const char* path, LineSink sink, CancelFlags cancel) {
  detail::InputFile in;
  switch (in.open(path)) {
    case detail::InputFile::Open::Ok: break;
    case detail::InputFile::Open::NotRegular: return FileOutcome::NotRegular;
    case detail::InputFile::Open::Failed: return FileOutcome::Error;
  }
  if (cap_ == 0) {
    cap_ = 2 * kReadChunk;
    buf_ = std::make_unique<char[]>(cap_);
  }
  // A line that has not ended within kMaxLineBytes is searched piece by piece as it streams
  // through: each piece keeps the tail of the one before it, long enough for any match, so a
  // match across the seam is still found. The lines after it are searched as usual.
  const std::size_t overlap = matcher_.longest_match() - 1;
  bool long_line = false;   // buf[0, len) is the latest piece of such a line
  bool long_done = false;   // that line has given its hit (or cannot give one)
  std::size_t long_at = 0;  // where buf[0] lies in that line
  std::string long_head;    // its first characters, the text of a hit further on
  // Keeps only what the next piece needs of the one just searched.
  auto next_piece = [&](char* buf, std::size_t& len) {
    const std::size_t keep = long_done ? 0 : std::min(overlap, len);
    std::memmove(buf, buf + len - keep, keep);
    long_at += len - keep;
    len = keep;
  };

  std::size_t len = 0;     // bytes held: the start of a line not yet ended
  std::uint64_t line = 1;  // the number of the line at buf_[0]
  for (bool first = true;; first = false) {
    if (cap_ - len < kReadChunk) {
      // Only a line longer than the buffer gets here; the buffer grows up to the cap.
      std::size_t want = std::min(std::max(cap_ * 2, len + kReadChunk), kMaxLineBytes + kReadChunk);
      auto bigger = std::make_unique<char[]>(want);
      std::memcpy(bigger.get(), buf_.get(), len);
      buf_ = std::move(bigger);
      cap_ = want;
    }
    char* buf = buf_.get();
    detail::InputFile::Read r = in.read(buf + len, kReadChunk);
    if (r.error) return FileOutcome::Error;
    std::size_t got = r.bytes;
    bool eof = r.eof;
    if (const void* nul = std::memchr(buf + len, '\0', got)) {
      if (first) return FileOutcome::Binary;
      got = static_cast<std::size_t>(static_cast<const char*>(nul) - (buf + len));
      eof = true;
    }
    const std::size_t held = len;  // buf[0, held) has no line feed
    len += got;

    std::size_t start = 0;  // where the lines to search as usual begin
    if (long_line) {
      const auto* lf = static_cast<const char*>(std::memchr(buf + held, '\n', got));
      std::size_t stop = lf ? static_cast<std::size_t>(lf - buf) : len;
      // The last piece ends before the line feed and the carriage return before it.
      std::size_t content = lf && stop > 0 && buf[stop - 1] == '\r' ? stop - 1 : stop;
      if (!long_done && search_piece(matcher_, buf, content, line, long_at, long_head, sink, long_done))
        return FileOutcome::Stopped;
      if (!lf && !eof) {
        next_piece(buf, len);
        if (cancel.requested()) return FileOutcome::Cancelled;
        continue;
      }
      if (!lf) return FileOutcome::Searched;
      long_line = false;
      ++line;
      start = stop + 1;
    }

    std::size_t end = len;
    if (!eof) {
      const std::size_t from = std::max(held, start);
      const char* lf = last_line_feed(buf + from, len - from);
      end = lf ? static_cast<std::size_t>(lf - buf) + 1 : start;
    }
    if (end > start) {
      BlockResult b = search_block(matcher_, buf + start, end - start, line, sink);
      if (b.stopped) return FileOutcome::Stopped;
      line = b.next_line;
    }
    if (eof) return FileOutcome::Searched;
    std::memmove(buf, buf + end, len - end);
    len -= end;
    if (len >= kMaxLineBytes) {
      long_line = true;
      long_done = false;
      long_at = 0;
      long_head.assign(truncate_line(std::string_view(buf, boundary_before(buf, 4 * kHitTextChars))));
      long_done = !valid_utf8(long_head);  // not UTF-8: the line gives no hit
      if (!long_done && search_piece(matcher_, buf, len, line, 0, long_head, sink, long_done))
        return FileOutcome::Stopped;
      next_piece(buf, len);
    }
    if (cancel.requested()) return FileOutcome::Cancelled;
  }
}

std::string_view truncate_line(std::string_view line, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Every byte but a continuation byte starts a character.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 && chars++ == max_chars) { return line.substr(0, i); }
  }
  return line;
}

HitText cut_hit(const LineMatch& m) {
  HitText h;
  h.text.assign(truncate_line(m.line));
  if (m.match.start < h.text.size()) {
    h.match_start = m.match.start;
    h.match_end = std::min(m.match.end, h.text.size());
  }
  return h;
}

}  // namespace quor::search
