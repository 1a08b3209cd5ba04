// A large, tangled history for the tests of paged history loading: thousands of commits in
// one "git fast-import" run, on many branches that fork and merge (two-parent merges and
// octopus merges of three), with a few extra root commits and clock skew (some commits dated
// days before their parents). Deterministic: the same size gives the same repository.
//
//   TempRepo r;
//   r.fast_import(gitfix::tangled_history(5000));
//   // branches main, b1, b2, ... tags t<i>; HEAD on main
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quor::gitfix {

inline std::string tangled_history(std::size_t commits) {
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  auto next = [&state](std::uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % n;
  };
  struct Branch {
    std::string name;
    std::size_t tip = 0;  // a mark; 0: no commit yet (a root comes next)
  };
  std::vector<Branch> branches{{"main", 0}};
  std::size_t names = 1;
  std::int64_t time = 1'700'000'000;
  std::string out;
  for (std::size_t mark = 1; mark <= commits; ++mark) {
    std::size_t on = next(branches.size());
    std::vector<std::size_t> merged;  // branch indices merged into `on`
    const std::uint64_t roll = next(100);
    if (roll < 6 && branches.size() < 24) {
      // A new branch forks from some tip (or, now and then, starts a history of its own).
      const std::size_t from = next(branches.size());
      branches.push_back({"b" + std::to_string(names++), next(20) == 0 ? 0 : branches[from].tip});
      on = branches.size() - 1;
    } else if (roll < 14 && branches.size() >= 3) {
      const std::size_t ways = next(4) == 0 ? 2 : 1;  // an octopus merges two branches at once
      for (std::size_t i = 0; i < branches.size() && merged.size() < ways; ++i) {
        const std::size_t b = (on + 1 + i + next(branches.size())) % branches.size();
        const auto same_tip = [&](std::size_t m) { return branches[m].tip == branches[b].tip; };
        if (b != on && branches[b].tip != 0 && branches[b].tip != branches[on].tip &&
            std::none_of(merged.begin(), merged.end(), same_tip))
          merged.push_back(b);
      }
    }
    // Mostly a minute after the previous commit; sometimes days before it (a skewed clock).
    time += next(25) == 0 ? -3 * 86'400 - static_cast<std::int64_t>(next(86'400)) : 60;
    const std::string when = std::to_string(time) + " +0000\n";
    const std::string message = "commit " + std::to_string(mark) + " on " + branches[on].name + "\n";
    out += "commit refs/heads/" + branches[on].name + "\nmark :" + std::to_string(mark) + "\n";
    out += "author Dev " + std::to_string(next(7)) + " <dev@quor.invalid> " + when;
    out += "committer Dev <dev@quor.invalid> " + when;
    out += "data " + std::to_string(message.size()) + "\n" + message;
    if (branches[on].tip != 0) out += "from :" + std::to_string(branches[on].tip) + "\n";
    for (std::size_t b : merged) out += "merge :" + std::to_string(branches[b].tip) + "\n";
    out += "M 644 inline f" + std::to_string(mark % 50) + "\ndata 1\nx\n\n";
    branches[on].tip = mark;
    if (next(40) == 0) out += "reset refs/tags/t" + std::to_string(mark) + "\nfrom :" + std::to_string(mark) + "\n\n";
    // Merged branches end there, except main; the list keeps at least three.
    std::sort(merged.rbegin(), merged.rend());
    for (std::size_t b : merged)
      if (branches[b].name != "main" && branches.size() > 3)
        branches.erase(branches.begin() + static_cast<std::ptrdiff_t>(b));
  }
  return out;
}

}  // namespace quor::gitfix
