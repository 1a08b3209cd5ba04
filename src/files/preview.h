// The file preview's content: the first lines of one file, cleaned for display and coloured
// when the file is small enough, read on the files worker.
//
// The read is a stream that stops as soon as it has what can be shown, so a 1 GB log or a
// minified bundle costs what a short file costs (the numbers are PreviewLimits' defaults):
//
//   bytes ──► binary test (a NUL in the first 8,192 bytes?) ──► split at "\n" ("\r\n" too)
//         ──► cut a line past 16 KiB, marked "…" ──► display_text::clean_line
//         ──► stop at 10,000 lines or 4 MiB read, whichever comes first
//
// A search hit far into a file is shown by a window around its line instead (see `around`).
//
// Opening never blocks and never touches anything but a regular file: the path is checked
// with stat (links followed) before it is opened, so a FIFO, a socket or a device is reported
// and never opened; the open itself is non-blocking and does not follow a link swapped in
// meanwhile, and fstat must then agree that it is the same regular file.
//
// The stored lines are the cleaned text (tabs expanded to stops of
// display_text::kDefaultTabWidth, controls as visible pictures, invalid bytes as U+FFFD): what
// is drawn, found, selected and searched is one text. A copy of a selection is not taken from
// it but from the file (`read_selected_bytes`): each line keeps where it starts in the file, so
// the copy has the file's own bytes (tabs, controls, the part of a long line past the cut)
// while the preview keeps only what it draws.
//
// Colouring is not done here (it is the reader's caller's step); `colourable` says whether the
// file may be coloured: the whole file was read and it is at most 524,288 bytes long (by fstat
// and by what was read) with at most 5,000 lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/display_text.h"
#include "core/result.h"

namespace quor::files {

// A line the preview cut short (at max_line_bytes, or where the read stopped): how much of it
// `lines` holds, and how long it is, so that the view can scroll on past the cut and read the
// rest on demand (read_line_window).
struct CutLine {
  std::size_t line = 0;                 // its index in `lines`
  std::uint64_t kept = 0;               // raw bytes of it behind the cleaned text (before the "…")
  std::optional<std::uint64_t> length;  // its raw bytes, terminator excluded, when the read saw its end
};

struct PreviewContent {
  std::string file_path;                    // the requested relative path as text (invalid bytes as U+FFFD)
  std::vector<std::string> lines;           // cleaned, without terminators; at most kMaxLines
  bool colourable = false;                  // whole file read, within the colouring limits
  bool is_binary = false;                   // then lines is empty and colourable false
  bool truncated = false;                   // more of the file follows the lines
  std::uint64_t first_line = 0;             // the file's line (0-based) that lines[0] is
  std::vector<std::uint64_t> line_offsets;  // where each of `lines` starts in the file
  std::vector<CutLine> cut_lines;           // by line, ascending
  // The file as it was read: a copy from a file that changed since would not be what is shown.
  std::uint64_t file_size = 0;
  std::int64_t modified_ns = 0;
};

struct PreviewLimits {
  std::size_t max_lines = 10'000;
  std::size_t max_read_bytes = std::size_t{4} << 20;  // bytes read, cut lines' tails included
  std::size_t max_line_bytes = 16 * 1024;             // of a raw line; the rest is skipped
  std::uint64_t max_coloured_bytes = 524'288;
  std::size_t max_coloured_lines = 5'000;
  std::size_t binary_probe_bytes = 8'192;
  std::size_t tab_width = display_text::kDefaultTabWidth;
  std::size_t max_copy_bytes = std::size_t{4} << 20;  // read for a copy of a selection
};

// Reads the preview of root/rel. Errors (not a regular file, cannot be opened or read) come
// back as a short text naming the reason.
//
// With `around` (a 0-based line, a search hit's), the lines kept are a window holding that
// line wherever it is in the file: the lines before it slide through, at most half the
// limits' lines and bytes of them are kept, then the window fills as usual. A window that
// does not start at the file's first line is not colourable.
Result<PreviewContent> load_preview(const std::filesystem::path& root, const std::filesystem::path& rel,
                                    const PreviewLimits& limits = {},
                                    std::optional<std::uint64_t> around = std::nullopt);

// A selection in a preview's lines: from (line, byte) up to, not including, (line, byte), the
// earlier first; bytes are offsets in the cleaned lines.
struct LineRange {
  std::size_t from_line = 0, from_byte = 0;
  std::size_t to_line = 0, to_byte = 0;
};

enum class CopyFault : std::uint8_t {
  TooLarge,    // more than the bytes allowed
  Changed,     // the file is no longer the one the preview was read from
  Unreadable,  // it cannot be opened or read, or the content holds no file positions
};

struct SelectedBytes {
  std::string bytes;
  std::optional<CopyFault> fault;  // then bytes is empty
};

// The bytes of the file at `full_path` that the selection `r` of content `c` covers, exactly
// as the file holds them: a tab is a tab, a line past the preview's cut is whole, line ends
// are the file's own. A character the selection only partly covers on screen (one space of a
// tab) is included whole; a selection ending at the end of a line ends at its last byte
// before the line end. Reads only the selected bytes (plus the start of the two end lines),
// never more than `max_bytes` of them.
SelectedBytes read_selected_bytes(const std::filesystem::path& full_path, const PreviewContent& c, LineRange r,
                                  std::size_t max_bytes, std::size_t tab_width = display_text::kDefaultTabWidth);

// A piece of a cut line past the preview's cut, for drawing it scrolled sideways: a window of
// raw bytes read from the file on demand, so a line of any length costs the window's size.
struct LineWindow {
  std::uint64_t from = 0;                    // raw offset in the line of the window's first byte (a character's start)
  std::uint64_t to = 0;                      // just after its last byte
  std::string text;                          // cleaned as the preview's lines are (tabs from the window's start)
  std::optional<std::uint64_t> line_length;  // the line's raw length, when the window reached its end
  std::uint64_t clear_to = 0;                // the line runs on at least this far (no line end before it)
  bool changed = false;                      // the file is not the one `c` was read from: nothing read
};

// Which window of which cut line, in the file a preview was read from.
struct LineWindowRequest {
  std::uint64_t file_size = 0;  // the preview's stamp of the file
  std::int64_t modified_ns = 0;
  std::uint64_t line_start = 0;  // the line's offset in the file
  CutLine cut;                   // what the preview (or an earlier window) knows of the line
  std::uint64_t clear_to = 0;    // the line is known to run at least this far
  std::uint64_t from = 0;        // where the window should start, a raw offset in the line
};

// The window of about `max_bytes` of the line starting near `from` (moved forward to a
// character's start, and back when the line ends before `from`: the window then holds the
// line's end). The bytes between `clear_to` and `from` are scanned for the line's end a piece
// at a time, so memory stays bounded whatever the line's length.
Result<LineWindow> read_line_window(const std::filesystem::path& full_path, const LineWindowRequest& req,
                                    std::size_t max_bytes, std::size_t tab_width = display_text::kDefaultTabWidth);

}  // namespace quor::files
