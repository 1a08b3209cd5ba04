/*
 * Runs the files worker's listing, preview and line-window tasks, each reply carrying its task's
 * generation so the UI thread's slot can drop stale ones. A preview is measured before it is
 * coloured, and a cut line's width counts the columns of its kept text plus its unread tail.
 */
#include "app/files/files_tasks.h"

#include <algorithm>
#include <cstdint>

#include "tui/width.h"

namespace quor {

namespace task {
// A failed task still names its file, and for a window its line and the preview's first line, so
// apply can match it to the preview shown.
void describe_failure(const LoadPreview& t, result::PreviewLoaded& r) { r.path = t.path; }
void describe_failure(const LoadLineWindow& t, result::LineWindowLoaded& r) {
  r.path = t.path;
  r.first_line = t.first_line;
  r.line = t.line;
}
}  // namespace task

namespace tasks {
result::TreeLoaded run(const task::BuildTree& t) {
  return result::TreeLoaded{t.generation, std::nullopt, files::build_file_tree_payload(t.request)};
}

result::PreviewLoaded run(const task::LoadPreview& t) {
  result::PreviewLoaded r{t.generation, std::nullopt, t.path, std::nullopt, {}};
  // A path that is not a regular file, or cannot be read, has no preview; that is an answer,
  // not a failure to report.
  if (auto read = files::load_preview(t.root, t.path, {}, t.around)) {
    PreviewContent content{std::move(*read), std::nullopt};
    r.widths = measure_preview(content);
    if (content.colourable) content.highlighted = highlight::highlight_file(content.file_path, content.lines, t.dark);
    r.content = std::move(content);
  }
  return r;
}

result::LineWindowLoaded run(const task::LoadLineWindow& t) {
  result::LineWindowLoaded r{t.generation, std::nullopt, t.path, t.first_line, t.line, {}};
  auto w = files::read_line_window(t.root / t.path, t.request, kLineWindowBytes);
  // A read error becomes the reply's error; apply then only frees the window slot for the next
  // request.
  if (!w) r.error = w.error().message;
  else r.window = std::move(*w);
  return r;
}

std::vector<std::uint32_t> measure_preview(PreviewContent& c) {
  std::vector<std::uint32_t> widths = measure_lines(c.lines);
  c.cut_columns.clear();
  for (const files::CutLine& cut : c.cut_lines) {
    if (cut.line >= widths.size()) break;
    const std::uint32_t before = widths[cut.line] > 0 ? widths[cut.line] - 1 : 0;  // the "…" takes one
    c.cut_columns.push_back(before);
    const std::uint64_t start = cut.line < c.line_offsets.size() ? c.line_offsets[cut.line] : 0;
    // Without a known length the tail runs to the end of the file: offset 100, file size 1000, 300
    // bytes kept and a kept width of 41 give before 40, tail 600, width 640.
    const std::uint64_t length = cut.length.value_or(c.file_size > start ? c.file_size - start : 0);
    const std::uint64_t tail = length > cut.kept ? length - cut.kept : 0;
    widths[cut.line] = static_cast<std::uint32_t>(std::min<std::uint64_t>(before + tail, UINT32_MAX));
  }
  return widths;
}

std::vector<std::uint32_t> measure_lines(const std::vector<std::string>& lines) {
  std::vector<std::uint32_t> out;
  out.reserve(lines.size());
  for (const std::string& l : lines)
    out.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(tui::str_width(l), UINT32_MAX)));
  return out;
}
}  // namespace tasks

}  // namespace quor
