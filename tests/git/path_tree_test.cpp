// Building the changed-path tree and the display order of its levels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git/path_tree.h"
#include "git_test_util.h"

namespace quor::git::tree {
namespace {

// One line per node in display order: "name/ (path)" for a directory, "name" for a file,
// indented by depth.
void render(const Tree& level, int depth, std::vector<std::string>& out) {
  for (const Child& c : ordered_children(level)) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    if (const Dir* d = c.dir()) {
      out.push_back(indent + *c.name + "/ (" + d->path + ")");
      render(d->children, depth + 1, out);
    } else {
      out.push_back(indent + *c.name);
    }
  }
}

std::vector<std::string> shown(const std::vector<std::string>& paths) {
  std::vector<FileEntry> entries;
  for (const auto& p : paths) entries.push_back(fe(p, FileStatus::Modified));
  std::vector<std::string> out;
  render(build(entries), 0, out);
  return out;
}

TEST(PathTree, BuildAndDisplayOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"nested", {"a/b/c.txt", "a/d.txt"}, {"a/ (a)", "  b/ (a/b)", "    c.txt", "  d.txt"}},
      {"directories first", {"README", "docs/x"}, {"docs/ (docs)", "  x", "README"}},
      {"case-insensitive names", {"B.txt", "a.txt", "c.txt"}, {"a.txt", "B.txt", "c.txt"}},
      {"equal when lower-cased: byte order", {"makefile", "Makefile"}, {"Makefile", "makefile"}},
      {"empty components", {"/a//b/", "c/"}, {"a/ (a)", "  b", "c"}},
      {"only slashes", {"/", "//"}, {}},
      // A file replaced by a folder: the change lists both, and both are shown.
      {"a file and a folder of one name", {"a", "a/b"}, {"a/ (a)", "  b", "a"}},
      {"folder then file of the same name at one level", {"x/y", "x"}, {"x/ (x)", "  y", "x"}},
      {"prefix sorts first", {"ab", "a", "a.b"}, {"a", "a.b", "ab"}},
      {"non-ASCII lower-cased", {"élan", "Éclair", "zeta", "eclair"}, {"eclair", "zeta", "Éclair", "élan"}},
      {"no merging of single-child chains", {"a/b/c/d"}, {"a/ (a)", "  b/ (a/b)", "    c/ (a/b/c)", "      d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.paths), c.rows) << c.what;
}

TEST(PathTree, LaterEntryForTheSamePathWins) {
  Tree t = build({fe("d/f", FileStatus::Added, 1), fe("d/f", FileStatus::Deleted, 0, 7)});
  const Dir* d = t.at("d").dir();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->children.size(), 1u);
  EXPECT_EQ(d->children.at("f").file()->entry, fe("d/f", FileStatus::Deleted, 0, 7));
}

TEST(PathTree, FullUnicodeLowerCasing) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ABC-xyz_09", "abc-xyz_09"},
      {"ÄÖÜ Straße", "äöü straße"},
      {"\u0130stanbul", "i\u0307stanbul"},  // dotted capital I becomes two code points
      {"ΟΔΟΣ", "οδος"},                     // final sigma
      {"ΣΑ", "σα"},                         // not final
      {"ΟΔΟΣ 2", "οδος 2"},
      {"ΟΔΟΣ.txt", "οδοσ.txt"},  // "." is case-ignorable, so the word goes on
      {"Σ", "σ"},                // a lone sigma is no word end
      {"bad\xff", "bad\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(lower_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quor::git::tree
