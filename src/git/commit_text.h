// Reading a raw commit object ourselves, for the commits libgit2's parser turns away.
//
// libgit2 rejects a commit whose signature time does not fit in 64 bits, yet the git command
// accepts and shows it. A history that drops such a commit would misdraw every lane through
// it, so the log falls back on this reader: the same fields, the time saturated instead of
// overflowing, the summary squashed the way git_commit_summary does it.
//
//   tree 4b82...               header lines up to the first empty line
//   parent 1f0e...
//   author Name <mail> 1700000000 +0100
//   committer Name <mail> 1700000000 +0100
//
//   Subject line               message: its first paragraph is the summary
#pragma once

#include <git2/oid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "git/log.h"

namespace quor::git {

// The time of a signature line ("author Name <mail> 1700000000 +0100"): the decimal after the
// last '>', saturating at the 64-bit limits; 0 when there is none.
std::int64_t signature_time(std::string_view line);

// The first paragraph of `message` (leading line breaks skipped): runs of white space that
// hold a line break become one space, other runs are kept, trailing white space is dropped.
std::string commit_summary(std::string_view message);

// A CommitInfo from the raw object text of commit `id`; absent when the text has no header.
std::optional<CommitInfo> commit_info_from_raw(const git_oid& id, std::string_view raw);

}  // namespace quor::git
