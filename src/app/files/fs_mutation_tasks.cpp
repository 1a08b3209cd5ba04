// The files worker's file operations: create, rename, Trash and permanent delete, each one
// call into files/fs_ops.h, answered with the operation's description for the toasts.
#include <utility>

#include "app/files/files_tasks.h"
#include "files/fs_ops.h"

namespace quor {

namespace {

// A multi-path operation is named by its first path's last component; an empty list gives an empty
// name instead of failing.
std::string first_name(const std::vector<std::filesystem::path>& paths) {
  return paths.empty() ? std::string() : files::basename_str(paths.front());
}

// The kind is always filled in, success or not, and the error is set only when `r` failed, so an
// answer without an error means success. The generation is carried through so the UI can tell
// whether this answer is still the current one.
result::FsMutationDone done(Generation g, FsMutationKind kind, const Result<void>& r) {
  result::FsMutationDone out{g, std::move(kind), std::nullopt};
  if (!r) out.error = r.error().message;
  return out;
}

// Each path with the identity the user confirmed; a path without one is taken as it is now.
Result<std::vector<files::DeleteTarget>> pinned(const std::vector<std::filesystem::path>& paths,
                                                const std::vector<files::EntryIdentity>& identities, const char* op) {
  // Identities pair with paths by index; paths past the end of `identities` are looked up now.
  // Example: paths [a, b] with identities [id_a] gives a with id_a and b with entry_identity(b).
  std::vector<files::DeleteTarget> targets;
  targets.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    files::DeleteTarget target{paths[i], {}};
    if (i < identities.size()) {
      target.identity = identities[i];
    } else if (auto id = files::entry_identity(paths[i])) {
      target.identity = *id;
    } else {
      return Error{std::string(op) + " " + files::quote_name(files::basename_str(paths[i])) + ": " +
                   id.error().message};
    }
    targets.push_back(std::move(target));
  }
  return targets;
}

}  // namespace

namespace task {
// Gives the same kind that the matching `run` builds, so a failed answer names the same operation
// in its toast.
void describe_failure(const CreateFile& t, result::FsMutationDone& r) {
  r.kind = fs_mutation::CreateFile{files::basename_str(t.path)};
}
void describe_failure(const CreateFolder& t, result::FsMutationDone& r) {
  r.kind = fs_mutation::CreateFolder{files::basename_str(t.path)};
}
void describe_failure(const Rename& t, result::FsMutationDone& r) {
  r.kind = fs_mutation::Rename{files::basename_str(t.from), files::basename_str(t.to)};
}
// Only the first path is named, as in `run`.
void describe_failure(const Trash& t, result::FsMutationDone& r) { r.kind = fs_mutation::Trash{first_name(t.paths)}; }
void describe_failure(const HardDelete& t, result::FsMutationDone& r) {
  r.kind = fs_mutation::HardDelete{first_name(t.paths)};
}
}  // namespace task

namespace tasks {

// The toast names the new entry's own last component, not its parent folder.
result::FsMutationDone run(const task::CreateFile& t) {
  return done(t.generation, fs_mutation::CreateFile{files::basename_str(t.path)}, files::run_create_file(t.path));
}

result::FsMutationDone run(const task::CreateFolder& t) {
  return done(t.generation, fs_mutation::CreateFolder{files::basename_str(t.path)}, files::run_create_folder(t.path));
}

result::FsMutationDone run(const task::Rename& t) {
  return done(t.generation, fs_mutation::Rename{files::basename_str(t.from), files::basename_str(t.to)},
              files::run_rename(t.from, t.to));
}

result::FsMutationDone run(const task::Trash& t) {
  // Pinning comes before any file is touched; when it fails, the pin's error is answered in the
  // same shape and run_trash is not called.
  auto targets = pinned(t.paths, t.identities, "trash");
  if (!targets) return done(t.generation, fs_mutation::Trash{first_name(t.paths)}, targets.error());
  return done(t.generation, fs_mutation::Trash{first_name(t.paths)}, files::run_trash(*targets));
}

// Same as Trash, with "delete" as the verb in a pin failure.
result::FsMutationDone run(const task::HardDelete& t) {
  auto targets = pinned(t.paths, t.identities, "delete");
  if (!targets) return done(t.generation, fs_mutation::HardDelete{first_name(t.paths)}, targets.error());
  return done(t.generation, fs_mutation::HardDelete{first_name(t.paths)}, files::run_hard_delete(*targets));
}

}  // namespace tasks

}  // namespace quor
