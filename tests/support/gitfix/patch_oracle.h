// git as the oracle of partial staging: the patch git prints for one file, edited the way one
// stages part of a hunk by hand, and applied by `git apply` in a twin repository.
//
//   forward (stage):            an unpicked removal becomes context, an unpicked addition goes
//   reversed (unstage, discard): the other way round, applied with -R
//
// The picks name lines by sign and text ("+new", "-old"; a trailing CR is ignored), so one
// case reads the same whatever the file's line endings.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gitfix/git_fixture.h"

namespace quor::gitfix {

enum class PatchAction { Stage, Unstage, Discard };

inline std::string strip_cr(std::string s) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

// A line of a hunk named by its sign and text: "+new", "-old".
inline bool pick_matches(char sign, const std::string& text, const std::string& selector) {
  return !selector.empty() && selector[0] == sign && strip_cr(text) == selector.substr(1);
}

inline std::vector<std::string> patch_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// `args` for git as the repository's own config file says: the fixture pins core.autocrlf=false
// for every git command, above that file, where libgit2 reads the file alone.
inline std::vector<std::string> with_own_config(TempRepo& r, std::vector<std::string> args) {
  std::string value = r.run_git({"config", "--local", "core.autocrlf"}).out;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  if (!value.empty()) args.insert(args.begin(), {"-c", "core.autocrlf=" + value});
  return args;
}

// The patch git prints for `path` in the direction `action` works on (an untracked file
// against /dev/null).
inline std::string git_patch(TempRepo& r, PatchAction action, const std::string& path) {
  if (action == PatchAction::Unstage) return r.git_args(with_own_config(r, {"diff", "--cached", "--", path}));
  const bool tracked = !r.git("ls-files", "--", path).empty();
  if (tracked) return r.git_args(with_own_config(r, {"diff", "--", path}));
  return r.run_git(with_own_config(r, {"diff", "--no-index", "--", "/dev/null", path})).out;
}

// Hunk `hunk` of git's patch of `path`, with only `picks` of its changes (all when empty).
inline std::string edited_patch(TempRepo& r, PatchAction action, const std::string& path, std::size_t hunk,
                                const std::vector<std::string>& picks) {
  const auto lines = patch_lines(git_patch(r, action, path));
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> hunks;
  for (const auto& l : lines) {
    if (l.rfind("@@", 0) == 0) hunks.push_back({l});
    else if (hunks.empty()) header.push_back(l);
    else hunks.back().push_back(l);
  }
  EXPECT_LT(hunk, hunks.size()) << lines.size();
  if (hunk >= hunks.size()) return {};
  const bool reverse = action != PatchAction::Stage;
  const char keep_sign = reverse ? '+' : '-';  // the base side's own lines
  bool partial = hunks.size() > 1;
  std::vector<std::string> body;
  bool last_dropped = false;
  int old_n = 0, new_n = 0;
  for (std::size_t i = 1; i < hunks[hunk].size(); ++i) {
    const std::string& l = hunks[hunk][i];
    if (l.empty()) continue;
    if (l[0] == '\\') {
      if (!last_dropped) body.push_back(l);
      continue;
    }
    char sign = l[0];
    bool picked = picks.empty();
    for (const auto& p : picks) picked = picked || pick_matches(sign, l.substr(1), p);
    if (sign != ' ' && !picked) partial = true;
    last_dropped = false;
    if (sign == ' ' || picked) {
      body.push_back(l);
    } else if (sign == keep_sign) {
      body.push_back(" " + l.substr(1));
      sign = ' ';
    } else {
      last_dropped = true;
      continue;
    }
    if (sign != '+') ++old_n;
    if (sign != '-') ++new_n;
  }
  int old_start = 0;
  EXPECT_EQ(std::sscanf(hunks[hunk][0].c_str(), "@@ -%d", &old_start), 1);
  const int new_start = std::stoi(hunks[hunk][0].substr(hunks[hunk][0].find('+') + 1));
  std::string out;
  for (const auto& h : header) {
    // A partial change no longer creates or deletes the file on the side it leaves.
    const bool removes =
        (!reverse && h.rfind("deleted file mode", 0) == 0) || (reverse && h.rfind("new file mode", 0) == 0);
    if (partial && (removes || h.rfind("index ", 0) == 0)) continue;
    // A hunk carries no mode: a mode change is staged with the whole file only.
    if (h.rfind("old mode", 0) == 0 || h.rfind("new mode", 0) == 0) continue;
    if (partial && h == "+++ /dev/null" && !reverse) {
      out += "+++ b/" + path + "\n";
      continue;
    }
    if (partial && h == "--- /dev/null" && reverse) {
      out += "--- a/" + path + "\n";
      continue;
    }
    out += h + "\n";
  }
  out += "@@ -" + std::to_string(old_start) + "," + std::to_string(old_n) + " +" + std::to_string(new_start) + "," +
         std::to_string(new_n) + " @@\n";
  for (const auto& b : body) out += b + "\n";
  return out;
}

// Applies `patch` as the action would: --cached for the index, -R for unstage and discard.
inline void git_apply(TempRepo& r, PatchAction action, const std::string& patch) {
  const auto file = r.root() / "edited.patch";
  std::ofstream(file, std::ios::binary) << patch;
  std::vector<std::string> args{"apply"};
  if (action != PatchAction::Stage) args.emplace_back("-R");
  if (action != PatchAction::Discard) args.emplace_back("--cached");
  args.push_back(file.string());
  auto run = r.run_git(with_own_config(r, args));
  EXPECT_EQ(run.exit_code, 0) << run.err << "\n" << patch;
}

// The working file as a comparable text: its bytes in brackets, or "(missing)".
inline std::string work_state(TempRepo& r, const std::string& path) {
  return r.exists(path) ? "[" + r.read(path) + "]" : "(missing)";
}

}  // namespace quor::gitfix
