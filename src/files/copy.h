// Copying dropped or pasted sources into a folder (place mode's copy).
//
// A copy never replaces anything and never leaves a half-written entry that looks complete:
//
//   dest/.quor-copy-5f3a9c0e1b2d4e6f   <- a source file, or a whole source folder, is built
//                                         under a hidden name created exclusively
//   dest/report (2).pdf                <- and renamed into place, without replacing, when done
//
// Inside a folder being built, files are written under their own names: the folder is hidden
// until it is complete, so a file costs what a plain copy costs, with one rename per source.
// A failed or cancelled source removes what it built (never following a link); finished
// sources stay.
//
// A name already taken gets the next free one ("report.pdf" -> "report (1).pdf",
// ".env" -> ".env (1)", "src" -> "src (1)"), chosen on bytes so that names which are not
// valid UTF-8 keep their bytes, with a bounded number of tries. Every folder level is made
// with an exclusive mkdir. Only regular files and folders are copied. A source that is a
// symbolic link stands for what it names, which is copied under the link's name. A link met
// inside a folder is skipped, neither recreated (it could name "..", or a device, and mean
// something else where it lands) nor followed; so are FIFOs, sockets and devices met there,
// never opened; the skipped entries are counted. One of those given as a source (or named by
// a source link) is refused. A folder is never copied into itself: the resolved paths are
// compared by components, and every folder this copy creates is remembered so that a source
// folder reached again through a bind mount is refused too.
//
// Contents are shared (reflink) where the file system can, else go through the kernel's
// file-to-file copy in calls sized to return within a fraction of a second, falling back to
// read/write through a bounded buffer; holes stay holes (copy_data.h). Permission bits are kept
// (folders get theirs once their tree is complete). The cancellation flag is looked at before
// each file and after each piece of a file; the error of a cancelled or failed copy says how
// many sources were finished.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quor::files {

struct CopyProgress {
  std::uint64_t files = 0;  // files finished
  std::uint64_t bytes = 0;  // content bytes written
};

struct CopySummary {
  std::size_t copied = 0;     // sources
  std::uint64_t skipped = 0;  // links and special files inside source folders, left out
};

struct CopyOptions {
  const std::atomic<bool>* cancel = nullptr;          // set (from any thread) to stop
  std::function<void(const CopyProgress&)> progress;  // after each file and each piece
};

// Copies each source into `destination` (a folder; a link to one is followed) under its own
// name or the next free one. The first error ends the copy (finished sources stay).
Result<CopySummary> copy_sources(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& destination, const CopyOptions& options = {});

// Copies the folder `source` (followed if it is a link) to the new folder `target`, which must
// not exist yet; its parent must.
Result<void> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target,
                                const CopyOptions& options = {});

// The n-th alternative name (n >= 1) for `name`: "stem (n).ext", or "name (n)" when the name
// has no extension (leading dots do not start one). Bytes in, bytes out.
std::string copy_name_candidate(std::string_view name, std::uint64_t n);

}  // namespace quor::files
