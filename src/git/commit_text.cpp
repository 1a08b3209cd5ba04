/*
 * Builds a CommitInfo straight from a commit object's raw text. The header runs up to the first
 * blank line and everything after it is the message. Parent ids and the author's name, email and
 * time come from header lines, and the summary comes from the message. Name, email and summary
 * become empty when they are not valid UTF-8.
 */
#include "git/commit_text.h"

#include <git2.h>

#include <limits>

#include "core/utf8.h"

namespace quor::git {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string valid_or_empty(std::string_view s) { return utf8::is_valid(s) ? std::string(s) : std::string(); }

}  // namespace

std::int64_t signature_time(std::string_view line) {
  // The time follows the last '>', so a '>' inside the name or email cannot be mistaken for it.
  auto gt = line.rfind('>');
  if (gt == std::string_view::npos) return 0;
  std::size_t i = gt + 1;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    const int d = line[i] - '0';
    // Checking before multiplying keeps v from overflowing: with d = 8, any v above (kMax - 8) /
    // 10 = 922337203685477579 sticks at kMax, and a negative time then gives -kMax.
    v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
  }
  return negative ? -v : v;
}

std::string commit_summary(std::string_view msg) {
  while (!msg.empty() && msg.front() == '\n') msg.remove_prefix(1);  // as git_commit_message
  std::string out;
  std::size_t space = std::string_view::npos;  // start of the current white-space run
  bool run_has_newline = false;
  for (std::size_t i = 0; i < msg.size(); ++i) {
    const char c = msg[i];
    // For "a\n \nb" the scan from the first '\n' skips the ' ', meets '\n' and stops, so the
    // summary is "a".
    if (c == '\n') {  // a line holding only white space ends the paragraph
      std::size_t next = i + 1;
      while (next < msg.size() && msg[next] != '\n' && is_space(msg[next])) ++next;
      if (next >= msg.size() || msg[next] == '\n') break;
    }
    if (is_space(c)) {
      if (space == std::string_view::npos) {
        space = i;
        run_has_newline = false;
      }
      run_has_newline |= c == '\n';
      continue;
    }
    if (space != std::string_view::npos) {
      // A white-space run is written out only when a later character follows it, which drops
      // trailing white space: "a\n  b" gives "a b", while "a  b" keeps both spaces.
      if (run_has_newline) out += ' ';
      else out.append(msg.substr(space, i - space));
      space = std::string_view::npos;
    }
    out += c;
  }
  return out;
}

std::optional<CommitInfo> commit_info_from_raw(const git_oid& id, std::string_view raw) {
  auto header_end = raw.find("\n\n");
  if (raw.substr(0, 5) != "tree ") return std::nullopt;
  std::string_view header = raw.substr(0, header_end);
  // With no blank line the whole text is header and the message is empty, so the summary is empty
  // too.
  std::string_view message = header_end == std::string_view::npos ? std::string_view() : raw.substr(header_end + 2);
  CommitInfo info;
  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, &id);
  info.id = hex;
  info.short_id = info.id.substr(0, 7);
  while (!header.empty()) {
    auto nl = header.find('\n');
    std::string_view line = header.substr(0, nl);
    header.remove_prefix(nl == std::string_view::npos ? header.size() : nl + 1);
    if (line.substr(0, 7) == "parent ") {
      info.parents.emplace_back(line.substr(7));
    } else if (line.substr(0, 7) == "author ") {
      std::string_view rest = line.substr(7);
      auto lt = rest.find(" <");
      auto gt = rest.find('>');
      if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) {
        info.author = valid_or_empty(rest.substr(0, lt));
        info.email = valid_or_empty(rest.substr(lt + 2, gt - lt - 2));
      }
      // The time is the author's, not the committer's.
      info.time = signature_time(line);
    }
  }
  info.summary = valid_or_empty(commit_summary(message));
  return info;
}

}  // namespace quor::git
