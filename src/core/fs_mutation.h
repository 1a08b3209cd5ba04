// The description of a finished file-system change (create, rename, trash, delete).
//
// The files worker sends one back with every mutation result and the toast texts are built
// from it (i18n::fs_mutation_success_toast / fs_mutation_error_toast). Names are display
// names (the last path component, already made printable), not full paths.
#pragma once

#include <string>
#include <variant>

namespace quor {

namespace fs_mutation {
struct CreateFile {
  std::string name;
};
struct CreateFolder {
  std::string name;
};
struct Rename {
  std::string old_name;
  std::string new_name;
};
struct Trash {
  std::string name;
};  // name of the first path moved
struct HardDelete {
  std::string name;
};  // name of the first path deleted
}  // namespace fs_mutation

using FsMutationKind = std::variant<fs_mutation::CreateFile, fs_mutation::CreateFolder, fs_mutation::Rename,
                                    fs_mutation::Trash, fs_mutation::HardDelete>;

}  // namespace quor
