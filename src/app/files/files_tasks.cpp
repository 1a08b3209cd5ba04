#include "app/files/files_tasks.h"

namespace quor {

namespace {
std::string first_name(const std::vector<std::filesystem::path>& paths) {
  return paths.empty() ? std::string() : paths.front().filename().string();
}
}  // namespace

namespace task {
void describe_failure(const LoadPreview& t, result::PreviewLoaded& r) { r.path = t.path; }
void describe_failure(const CreateFile& t, result::FsMutationDone& r) {
  r.kind = fs_mutation::CreateFile{t.path.filename().string()};
}
void describe_failure(const CreateFolder& t, result::FsMutationDone& r) {
  r.kind = fs_mutation::CreateFolder{t.path.filename().string()};
}
void describe_failure(const Rename& t, result::FsMutationDone& r) {
  r.kind = fs_mutation::Rename{t.from.filename().string(), t.to.filename().string()};
}
void describe_failure(const Trash& t, result::FsMutationDone& r) { r.kind = fs_mutation::Trash{first_name(t.paths)}; }
void describe_failure(const HardDelete& t, result::FsMutationDone& r) {
  r.kind = fs_mutation::HardDelete{first_name(t.paths)};
}
}  // namespace task

namespace tasks {
WorkerResult run(const task::BuildTree& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::LoadPreview& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::CopySources& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::CreateFile& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::CreateFolder& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::Rename& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::Trash& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::HardDelete& t) { return failure_for(t, "not available"); }
}  // namespace tasks

}  // namespace quor
