#include "app/files/files_tasks.h"

#include <algorithm>
#include <cstdint>

#include "tui/width.h"

namespace quor {

namespace task {
void describe_failure(const LoadPreview& t, result::PreviewLoaded& r) { r.path = t.path; }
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
    r.widths = measure_lines(read->lines);
    PreviewContent content{std::move(*read), std::nullopt};
    if (content.colourable) content.highlighted = highlight::highlight_file(content.file_path, content.lines, t.dark);
    r.content = std::move(content);
  }
  return r;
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
