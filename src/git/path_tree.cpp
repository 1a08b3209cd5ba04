#include "git/path_tree.h"

#include <utf8proc.h>

#include <algorithm>

#include "core/utf8.h"

namespace quor::git::tree {

namespace {

// Cased means an upper, lower or title-case letter by category, or anything utf8proc reports as
// lower or upper.
bool is_cased(char32_t c) {
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT ||
         utf8proc_islower(static_cast<utf8proc_int32_t>(c)) || utf8proc_isupper(static_cast<utf8proc_int32_t>(c));
}

// Case-ignorable means a fixed set of code points, or any mark, format, modifier-letter or
// modifier-symbol category. These are skipped when looking for the neighbours of a sigma.
bool is_case_ignorable(char32_t c) {
  switch (c) {
    case 0x27:
    case 0x2E:
    case 0x3A:
    case 0xB7:
    case 0x387:
    case 0x5F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A: return true;
    default: break;
  }
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF ||
         cat == UTF8PROC_CATEGORY_LM || cat == UTF8PROC_CATEGORY_SK;
}

// Capital sigma is lower-cased to the final form at the end of a word: preceded by a cased
// letter and not followed by one (case-ignorable characters skipped both ways).
bool is_final_sigma(const std::vector<char32_t>& cps, size_t i) {
  bool before = false;
  // j-- > 0 walks from i-1 down to 0 without unsigned wrap-around. The first character that is not
  // ignorable decides.
  for (size_t j = i; j-- > 0;) {
    if (is_case_ignorable(cps[j])) continue;
    before = is_cased(cps[j]);
    break;
  }
  if (!before) return false;
  for (size_t j = i + 1; j < cps.size(); ++j) {
    if (is_case_ignorable(cps[j])) continue;
    return !is_cased(cps[j]);
  }
  // Only ignorable characters, or none, follow, so the sigma ends the word. For example, the last
  // capital sigma of "ΟΔΟΣ" becomes the final form.
  return true;
}

}  // namespace

std::string lower_name(std::string_view name) {
  // For all-ASCII names only A to Z change; every other byte is copied as is.
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string out;
  out.reserve(name.size());
  if (ascii) {
    for (char c : name) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
  }
  std::vector<char32_t> cps;
  utf8::for_each(name, [&](char32_t cp, size_t, size_t) { cps.push_back(cp); });
  for (size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == 0x130) {  // capital I with dot above: "i" + combining dot above
      out.push_back('i');
      utf8::append(out, 0x307);
    } else if (c == 0x3A3) {
      // Chooses the final small sigma at a word end and the ordinary small sigma elsewhere.
      utf8::append(out, is_final_sigma(cps, i) ? 0x3C2 : 0x3C3);
    } else {
      utf8::append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

void insert(Tree& tree, const FileEntry& entry, const std::vector<std::string_view>& components, std::size_t index,
            const std::string& prefix) {
  const std::string name(components[index]);
  std::string full = prefix.empty() ? name : prefix + "/" + name;
  // operator[] creates the node on first sight. A later entry with the same full path overwrites
  // file_part, so the last one wins.
  Node& node = tree[name];
  if (index + 1 == components.size()) {
    node.file_part = File{entry};
    return;
  }
  // The Dir is created once, with the full path of its first visit. Later entries below it reuse
  // it.
  if (!node.dir_part) node.dir_part = Dir{full, {}};
  insert(node.dir_part->children, entry, components, index + 1, full);
}

Tree build(const std::vector<FileEntry>& entries) {
  Tree tree;
  std::vector<std::string_view> parts;
  for (const FileEntry& e : entries) {
    parts.clear();
    std::string_view rest = e.path;
    while (true) {
      auto slash = rest.find('/');
      std::string_view part = rest.substr(0, slash);
      // Empty pieces are dropped, so "a//b/" gives {"a","b"}.
      if (!part.empty()) parts.push_back(part);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    // Paths such as "" or "/" have no components and add nothing.
    if (parts.empty()) continue;
    insert(tree, e, parts, 0, "");
  }
  return tree;
}

std::vector<Child> ordered_children(const Tree& level) {
  struct Keyed {
    bool is_file;
    std::string key;
    Child child;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(level.size());
  for (const auto& [name, node] : level) {
    // A node holding both parts pushes two entries: the directory first, then the file.
    if (node.dir_part) keyed.push_back(Keyed{false, lower_name(name), Child{&name, &node, true}});
    if (node.file_part) keyed.push_back(Keyed{true, lower_name(name), Child{&name, &node, false}});
  }
  // The input is enumerated in the map's byte order. A stable sort therefore keeps that order
  // among names whose lower-cased keys are equal.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.is_file != b.is_file) return !a.is_file;
    return a.key < b.key;
  });
  std::vector<Child> out;
  out.reserve(keyed.size());
  // Each Child points at a key and a node inside `level`, so the result is usable only while that
  // map is alive and unchanged.
  for (auto& k : keyed) out.push_back(k.child);
  return out;
}

}  // namespace quor::git::tree
