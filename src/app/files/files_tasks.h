// The files worker's computations: one `run` per task, callable without threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/files/files_protocol.h"

namespace quor {

namespace task {
// A failed preview still names the file it was for.
void describe_failure(const LoadPreview& t, result::PreviewLoaded& r);
void describe_failure(const LoadLineWindow& t, result::LineWindowLoaded& r);
// A failed file operation still says which operation it was, for the toast.
void describe_failure(const CreateFile& t, result::FsMutationDone& r);
void describe_failure(const CreateFolder& t, result::FsMutationDone& r);
void describe_failure(const Rename& t, result::FsMutationDone& r);
void describe_failure(const Trash& t, result::FsMutationDone& r);
void describe_failure(const HardDelete& t, result::FsMutationDone& r);
}  // namespace task

namespace tasks {
// The listing of the tree with the request's folders open, and the selection it implies.
result::TreeLoaded run(const task::BuildTree& t);
// The preview of one file; no content when it is not a regular file or cannot be read.
result::PreviewLoaded run(const task::LoadPreview& t);
// A window of a cut line; an error when the file cannot be read.
result::LineWindowLoaded run(const task::LoadLineWindow& t);
result::CopyDone run(const task::CopySources& t);
result::FsMutationDone run(const task::CreateFile& t);
result::FsMutationDone run(const task::CreateFolder& t);
result::FsMutationDone run(const task::Rename& t);
result::FsMutationDone run(const task::Trash& t);
result::FsMutationDone run(const task::HardDelete& t);

// The display width of every line (saturated at the largest 32-bit value).
std::vector<std::uint32_t> measure_lines(const std::vector<std::string>& lines);
// The same for a preview, where a cut line is as wide as its columns before the cut plus a
// column for each raw byte past it (as far as the file goes when its end was not seen); fills
// the content's cut_columns.
std::vector<std::uint32_t> measure_preview(PreviewContent& c);

// The bytes of a line window: room for the widest terminal and some scrolling either side of
// the columns shown, small enough that a frame of cut lines (each drawn from its window's
// start) stays cheap to draw and holds at most a few megabytes.
inline constexpr std::size_t kLineWindowBytes = std::size_t{16} * 1024;
}  // namespace tasks

}  // namespace quor
