#include "files/preview.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/display_text.h"
#include "core/utf8.h"
#include "files/preview_file.h"

namespace quor::files {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kCutMark = "\xE2\x80\xA6";  // "…" after a line cut short

// The length of `s` without an incomplete UTF-8 sequence at its end, so a cut never leaves
// half a character to become U+FFFD.
std::size_t whole_chars(std::string_view s) {
  const std::size_t start = utf8::prev(s, s.size());
  if (start < s.size() && !utf8::decode(s, start).valid) {
    const auto b = static_cast<unsigned char>(s[start]);
    if (b >= 0xC2 && b <= 0xF4) return start;  // a lead byte whose tail was cut off
  }
  return s.size();
}

// Splits a stream of bytes into cleaned lines, remembering where it must stop.
class LineSplitter {
 public:
  LineSplitter(const PreviewLimits& limits, std::vector<std::string>& lines, std::vector<std::uint64_t>& offsets,
               std::vector<CutLine>& cuts)
      : limits_(limits), lines_(lines), offsets_(offsets), cuts_(cuts) {}

  bool full() const { return lines_.size() >= limits_.max_lines; }

  // Consumes bytes until the line cap; returns how many were consumed.
  std::size_t feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && !full()) {
      const void* nl = std::memchr(bytes.data() + i, '\n', bytes.size() - i);
      const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
      append(bytes.substr(i, end - i));
      if (!nl) {
        pos_ += bytes.size();
        return bytes.size();
      }
      finish_line(true);
      i = end + 1;
      line_start_ = pos_ + i;
    }
    pos_ += i;
    return i;
  }

  // The last line, when the stream ended without a terminator after it; `stopped` when the
  // read stopped before the end of the file, which leaves that line cut.
  void end(bool stopped) {
    if (!pending_ || full()) return;
    if (stopped && !cut_) {
      raw_.resize(whole_chars(raw_));
      cut_ = true;
    }
    finish_line(false, stopped);
  }

 private:
  void append(std::string_view piece) {
    if (piece.empty()) return;
    pending_ = true;
    seen_ += piece.size();
    last_ = piece.back();
    if (cut_) return;
    const std::size_t room = limits_.max_line_bytes - std::min(limits_.max_line_bytes, raw_.size());
    if (piece.size() <= room) {
      raw_.append(piece);
      return;
    }
    raw_.append(piece.substr(0, room));
    raw_.resize(whole_chars(raw_));
    cut_ = true;
  }

  void finish_line(bool terminated, bool stopped = false) {
    std::string_view text = raw_;
    // "\r\n" ends a line like "\n"; a lone CR stays and is shown as a picture.
    if (terminated && !cut_ && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string line = display_text::clean_line(text, limits_.tab_width);
    if (cut_) {
      line.append(kCutMark);
      CutLine cut{lines_.size(), raw_.size(), std::nullopt};
      if (!stopped) cut.length = seen_ - (terminated && last_ == '\r' ? 1 : 0);
      cuts_.push_back(cut);
    }
    lines_.push_back(std::move(line));
    offsets_.push_back(line_start_);
    raw_.clear();
    cut_ = false;
    pending_ = false;
    seen_ = 0;
    last_ = 0;
  }

  const PreviewLimits& limits_;
  std::vector<std::string>& lines_;
  std::vector<std::uint64_t>& offsets_;
  std::vector<CutLine>& cuts_;
  std::uint64_t seen_ = 0;        // the current line's bytes so far, past the cut too
  char last_ = 0;                 // its last byte
  std::uint64_t pos_ = 0;         // the file offset of the next byte fed
  std::uint64_t line_start_ = 0;  // the file offset of the current line's first byte
  std::string raw_;               // the current line's bytes so far
  bool cut_ = false;              // the current line passed max_line_bytes
  bool pending_ = false;          // bytes of an unfinished line were seen
};

}  // namespace

Result<PreviewContent> load_preview(const std::filesystem::path& root, const std::filesystem::path& rel,
                                    const PreviewLimits& limits, std::optional<std::uint64_t> around) {
  PreviewContent c;
  c.file_path = utf8::replace_invalid(rel.native());
  auto file = PreviewFile::open(root / rel);
  if (!file) return file.error();
  c.file_size = file->size();
  c.modified_ns = file->modified_ns();

  // Until the window is placed (the line asked for is in it), lines slide through it and the
  // byte cap does not apply: what is read is not kept. Without a line asked for, the window
  // is placed from the start.
  bool placed = !around;
  std::string buf(std::max<std::size_t>(kChunk, limits.binary_probe_bytes), '\0');
  std::size_t total = 0;  // bytes of the window read
  std::size_t have = 0;   // bytes in buf
  bool eof = false;
  auto fill = [&](std::size_t want) -> Result<void> {
    while (!eof && have < want) {
      std::size_t n = want - have;
      if (placed) n = std::min(n, limits.max_read_bytes - std::min(limits.max_read_bytes, total));
      if (n == 0) return {};
      auto got = file->read(buf.data() + have, n);
      if (!got) return got.error();
      if (*got == 0) eof = true;
      have += *got;
      total += *got;
    }
    return {};
  };

  // The binary test looks at the first bytes only, whatever the first read returned.
  if (auto r = fill(limits.binary_probe_bytes); !r) return r.error();
  if (std::memchr(buf.data(), '\0', std::min(have, limits.binary_probe_bytes))) {
    c.is_binary = true;
    return c;
  }

  // Whether anything follows what was read, at the cost of one byte.
  auto more_follows = [&]() -> Result<bool> {
    char probe;
    auto got = file->read(&probe, 1);
    if (!got) return got.error();
    return *got > 0;
  };

  // The window's lines and their bytes; lines leave it at the front while it slides.
  const std::size_t half_lines = std::max<std::size_t>(1, limits.max_lines / 2);
  const std::size_t half_bytes = limits.max_read_bytes / 2;
  std::size_t kept_bytes = 0, counted = 0;
  auto account = [&] {
    for (; counted < c.lines.size(); ++counted) kept_bytes += c.lines[counted].size();
  };
  auto drop_front = [&](std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) kept_bytes -= c.lines[i].size();
    c.lines.erase(c.lines.begin(), c.lines.begin() + static_cast<std::ptrdiff_t>(n));
    c.line_offsets.erase(c.line_offsets.begin(), c.line_offsets.begin() + static_cast<std::ptrdiff_t>(n));
    std::erase_if(c.cut_lines, [n](const CutLine& cut) { return cut.line < n; });
    for (CutLine& cut : c.cut_lines) cut.line -= n;
    c.first_line += n;
    counted -= n;
  };
  // Keeps at most half a window (in lines and in bytes) before the line asked for, or, while
  // it has not come, of the lines read last.
  auto slide = [&] {
    const bool arrived = c.first_line + c.lines.size() > *around;
    const std::size_t before = arrived ? static_cast<std::size_t>(*around - c.first_line) : c.lines.size();
    if (!arrived && !(c.lines.size() >= limits.max_lines || kept_bytes > limits.max_read_bytes)) return false;
    std::size_t drop = before > half_lines ? before - half_lines : 0;
    std::size_t bytes_before = 0;
    for (std::size_t i = drop; i < before; ++i) bytes_before += c.lines[i].size();
    for (; drop < before && bytes_before > half_bytes; ++drop) bytes_before -= c.lines[drop].size();
    drop_front(drop);
    return arrived;
  };

  LineSplitter split(limits, c.lines, c.line_offsets, c.cut_lines);
  std::string_view view(buf.data(), have);
  for (;;) {
    const std::size_t used = split.feed(view);
    account();
    view.remove_prefix(used);
    if (!placed && slide()) {
      placed = true;
      total = kept_bytes + view.size();
    }
    if (placed && (split.full() || (!eof && total >= limits.max_read_bytes))) {
      if (!view.empty()) {
        c.truncated = true;
      } else if (!eof) {
        auto more = more_follows();
        if (!more) return more.error();
        c.truncated = *more;
      }
      break;
    }
    if (!view.empty()) continue;  // lines left the window: the splitter takes more
    if (eof) break;
    have = 0;
    if (auto r = fill(buf.size()); !r) return r.error();
    view = std::string_view(buf.data(), have);
  }
  split.end(c.truncated);

  if (!c.truncated && c.first_line == 0 && file->size() <= limits.max_coloured_bytes &&
      total <= limits.max_coloured_bytes && c.lines.size() <= limits.max_coloured_lines) {
    c.colourable = true;
  }
  return c;
}

SelectedBytes read_selected_bytes(const std::filesystem::path& full_path, const PreviewContent& c, LineRange r,
                                  std::size_t max_bytes, std::size_t tab_width) {
  auto fault = [](CopyFault f) { return SelectedBytes{{}, f}; };
  if (c.is_binary || c.lines.empty() || c.line_offsets.size() != c.lines.size()) return fault(CopyFault::Unreadable);
  r.from_line = std::min(r.from_line, c.lines.size() - 1);
  r.to_line = std::min(r.to_line, c.lines.size() - 1);
  auto file = PreviewFile::open(full_path);
  if (!file) return fault(CopyFault::Unreadable);
  if (file->size() != c.file_size || file->modified_ns() != c.modified_ns) return fault(CopyFault::Changed);

  // The first `n` bytes of line `i` (fewer at its end: the "\n", and a "\r" before it, are not
  // part of it); `whole` when the line's end was reached.
  struct Head {
    std::string bytes;
    bool whole = false;
  };
  auto head = [&](std::size_t i, std::size_t n) -> Result<Head> {
    Head h;
    const std::uint64_t at = c.line_offsets[i];
    std::string chunk(std::min<std::size_t>(std::max<std::size_t>(n, 1), kChunk), '\0');
    while (h.bytes.size() < n) {
      const std::size_t want = std::min(chunk.size(), n - h.bytes.size());
      auto got = file->read_at(at + h.bytes.size(), chunk.data(), want);
      if (!got) return got.error();
      const std::string_view piece(chunk.data(), *got);
      if (const std::size_t nl = piece.find('\n'); nl != std::string_view::npos) {
        h.bytes.append(piece.substr(0, nl));
        if (!h.bytes.empty() && h.bytes.back() == '\r') h.bytes.pop_back();
        h.whole = true;
        return h;
      }
      h.bytes.append(piece);
      if (*got < want) {
        h.whole = true;  // the end of the file
        return h;
      }
    }
    return h;
  };

  // Raw bytes never outnumber their cleaned form, so a line's first cleaned+4 bytes hold the
  // character at that cleaned offset whole.
  auto cleaned_to_raw = [&](std::size_t i, std::size_t cleaned, display_text::Round round) -> Result<std::uint64_t> {
    auto h = head(i, cleaned + 4);
    if (!h) return h.error();
    return c.line_offsets[i] + display_text::raw_offset(h->bytes, cleaned, round, tab_width);
  };

  auto start = cleaned_to_raw(r.from_line, r.from_byte, display_text::Round::Down);
  if (!start) return fault(CopyFault::Unreadable);
  std::uint64_t end = 0;
  if (r.to_byte >= c.lines[r.to_line].size()) {
    // To the end of the line: however long it is, past the preview's cut too.
    const std::uint64_t budget = *start + max_bytes + 1;
    const std::uint64_t line_at = c.line_offsets[r.to_line];
    const std::size_t limit = budget > line_at ? static_cast<std::size_t>(budget - line_at) : 0;
    auto h = head(r.to_line, limit);
    if (!h) return fault(CopyFault::Unreadable);
    if (!h->whole) return fault(CopyFault::TooLarge);
    end = line_at + h->bytes.size();
  } else {
    auto e = cleaned_to_raw(r.to_line, r.to_byte, display_text::Round::Up);
    if (!e) return fault(CopyFault::Unreadable);
    end = *e;
  }
  if (end <= *start) return {};
  if (end - *start > max_bytes) return fault(CopyFault::TooLarge);
  SelectedBytes out;
  out.bytes.resize(static_cast<std::size_t>(end - *start));
  auto got = file->read_at(*start, out.bytes.data(), out.bytes.size());
  if (!got) return fault(CopyFault::Unreadable);
  if (*got != out.bytes.size()) return fault(CopyFault::Changed);
  return out;
}

Result<LineWindow> read_line_window(const std::filesystem::path& full_path, const LineWindowRequest& req,
                                    std::size_t max_bytes, std::size_t tab_width) {
  LineWindow w;
  auto file = PreviewFile::open(full_path);
  if (!file) return file.error();
  if (file->size() != req.file_size || file->modified_ns() != req.modified_ns) {
    w.changed = true;
    return w;
  }
  const CutLine& cut = req.cut;
  std::uint64_t from = req.from;
  const std::uint64_t start = req.line_start;
  const std::uint64_t line_room = file->size() > start ? file->size() - start : 0;
  std::optional<std::uint64_t> length = cut.length;
  // The raw length of a line whose end lies at `nl` (the offset of its "\n" in the line).
  auto ended_at = [&](std::uint64_t nl) -> Result<std::uint64_t> {
    if (nl == 0) return nl;
    char before = 0;
    auto got = file->read_at(start + nl - 1, &before, 1);
    if (!got) return got.error();
    return before == '\r' ? nl - 1 : nl;
  };

  // Does the line end before `from`? Only the stretch not yet known is scanned, a piece at a time.
  std::uint64_t clear_to = std::max(req.clear_to, cut.kept);
  std::string chunk(kChunk, '\0');
  while (!length && clear_to < from) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), from - clear_to));
    auto got = file->read_at(start + clear_to, chunk.data(), want);
    if (!got) return got.error();
    if (const void* nl = std::memchr(chunk.data(), '\n', *got)) {
      auto len = ended_at(clear_to + static_cast<std::uint64_t>(static_cast<const char*>(nl) - chunk.data()));
      if (!len) return len.error();
      length = *len;
    } else if (*got < want) {
      length = clear_to + *got;  // the file ends inside the line
    }
    clear_to += *got;
  }
  if (length) {
    // A window that would start past the line's end shows the end instead.
    const std::uint64_t back = max_bytes - max_bytes / 4;
    if (from >= *length) from = *length > back ? *length - back : 0;
    from = std::max(from, std::min(cut.kept, *length));
  }

  // The window itself, a few bytes longer to finish its last character.
  std::string bytes(max_bytes + 4, '\0');
  auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), line_room > from ? line_room - from : 0));
  if (length) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *length > from ? *length - from : 0));
  auto got = file->read_at(start + from, bytes.data(), want);
  if (!got) return got.error();
  bytes.resize(*got);
  std::size_t skip = 0;  // continuation bytes of a character begun before `from`
  while (skip < 3 && skip < bytes.size() && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) ++skip;
  if (const std::size_t nl = bytes.find('\n'); !length && nl != std::string::npos) {
    auto len = ended_at(from + nl);
    if (!len) return len.error();
    length = *len;
  } else if (!length && *got < bytes.size()) {
    length = from + *got;  // the end of the file
  }
  std::size_t end = bytes.size();
  if (length) end = static_cast<std::size_t>(std::min<std::uint64_t>(end, *length > from ? *length - from : 0));
  const bool reaches_end = length && from + end == *length && end <= max_bytes + skip;
  if (!reaches_end) end = std::min(end, max_bytes + skip);
  std::string_view text(bytes.data() + skip, end > skip ? end - skip : 0);
  if (!reaches_end) text = text.substr(0, whole_chars(text));
  w.from = from + skip;
  w.to = w.from + text.size();
  w.text = display_text::clean_line(text, tab_width);
  w.line_length = length;
  w.clear_to = length ? *length : std::max(clear_to, w.to);
  return w;
}

}  // namespace quor::files
