/*
 * Checks how the interface language is chosen and what the message table holds. lang_from_pref and
 * lang_from_env_value read single values, and detect() consults the preference file, then
 * QUOR_LANG, LC_ALL, LC_MESSAGES and LANG. lang() keeps its first answer, and text(), t() and the
 * message builders must give exact strings in English and Chinese. TempHome, ScopedEnv and
 * ForcedLang restore HOME, the variables and the language after each case, so no case sees
 * another's settings.
 */
#include "core/i18n.h"

#include <gtest/gtest.h>

#include <functional>

#include "env_fixture.h"

namespace quor::i18n {
namespace {

using quor::testing::TempHome;
using quor::testing::write_file;

// Forces a language for one test and forgets it afterwards.
class ForcedLang {
 public:
  // Each case forces its language, and the destructor clears it so that the next case or test
  // starts without a forced language.
  explicit ForcedLang(Lang l) { set_lang_for_testing(l); }
  ~ForcedLang() { set_lang_for_testing(std::nullopt); }
};

// Surrounding whitespace is ignored, and so is letter case. "zh-TW", "fr", an empty value and
// whole words such as "english" give no answer, which lets detection fall through to the next
// source.
TEST(I18nDetect, PreferenceValues) {
  const std::pair<const char*, std::optional<Lang>> cases[] = {
      {" ZH-Hans ", Lang::Chinese}, {"zh", Lang::Chinese},    {"zh_CN", Lang::Chinese},     {"Zh-Cn", Lang::Chinese},
      {"EN", Lang::English},        {"en-US", Lang::English}, {"\ten_us\n", Lang::English}, {"fr", std::nullopt},
      {"zh-TW", std::nullopt},      {"", std::nullopt},       {"english", std::nullopt},
  };
  for (auto [value, want] : cases) EXPECT_EQ(lang_from_pref(value), want) << value;
}

// A language part of zh in any case means Chinese, including zh_TW. Any other readable non-blank
// value, even "C", "POSIX" or "z", means English. Blank values and invalid UTF-8 give no answer.
TEST(I18nDetect, EnvironmentValues) {
  const std::pair<std::string, std::optional<Lang>> cases[] = {
      {"zh_CN.UTF-8", Lang::Chinese}, {"zh_TW.UTF-8", Lang::Chinese},
      {"ZH", Lang::Chinese},          {"  zh  ", Lang::Chinese},
      {"C", Lang::English},           {"POSIX", Lang::English},
      {"en_GB.UTF-8", Lang::English}, {"z", Lang::English},
      {"   ", std::nullopt},          {"", std::nullopt},
      {"zh\xFF", std::nullopt},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(lang_from_env_value(value), want) << value;
}

// detect() itself, with a scratch HOME and the four variables under control. The cached
// language is not involved: detect() always looks again.
TEST(I18nDetect, SourcesInOrder) {
  // An empty optional means that source is absent: no preference file is written, or the variable
  // is unset.
  struct Case {
    const char* name;
    std::optional<std::string> pref, quor_lang, lc_all, lc_messages, lang;
    Lang want;
  };
  const std::nullopt_t none = std::nullopt;
  // The rows show the order. A recognised preference beats every variable, and an unrecognised one
  // falls through. QUOR_LANG comes next, but a blank or invalid value is skipped. Then come
  // LC_ALL, LC_MESSAGES and LANG, and English is the answer when nothing is set.
  const Case cases[] = {
      {"nothing set", none, none, none, none, none, Lang::English},
      {"preference decides", " ZH-Hans ", "en", none, none, "en_US.UTF-8", Lang::Chinese},
      {"English preference beats env", "en", none, "zh_CN", none, "zh_CN", Lang::English},
      {"unknown preference falls through", "fr", none, none, none, "zh_CN.UTF-8", Lang::Chinese},
      {"QUOR_LANG first", none, "en", none, none, "zh_CN.UTF-8", Lang::English},
      {"blank QUOR_LANG skipped", none, "   ", none, none, "zh_CN.UTF-8", Lang::Chinese},
      {"invalid QUOR_LANG skipped", none, "\xC3", "zh", none, "en", Lang::Chinese},
      {"LC_ALL before LC_MESSAGES", none, none, "C", "zh_CN", none, Lang::English},
      {"empty LC_ALL skipped", none, none, "", "zh_CN", "en", Lang::Chinese},
      {"LANG last", none, none, none, none, "zh_HK.UTF-8", Lang::Chinese},
      {"POSIX is English", none, none, none, none, "POSIX", Lang::English},
  };
  for (const auto& c : cases) {
    // A fresh HOME for each case discards the previous case's preference file. Setting a variable
    // to nullopt unsets it, so the shell's own locale cannot leak into a case.
    TempHome home;
    // The preference file holds one "ui.lang=<value>" line, and its value goes through the same
    // reading as lang_from_pref.
    if (c.pref) write_file(home.prefs_file(), "ui.lang=" + *c.pref + "\n");
    home.env().set("QUOR_LANG", c.quor_lang);
    home.env().set("LC_ALL", c.lc_all);
    home.env().set("LC_MESSAGES", c.lc_messages);
    home.env().set("LANG", c.lang);
    EXPECT_EQ(detect(), c.want) << c.name;
  }
}

// With HOME unset no preference file can be located, yet the environment must still decide.
TEST(I18nDetect, WithoutHomeTheEnvironmentStillDecides) {
  quor::testing::ScopedEnv env;
  env.set("HOME", std::nullopt);
  env.set("QUOR_LANG", std::nullopt);
  env.set("LC_ALL", std::nullopt);
  env.set("LC_MESSAGES", std::nullopt);
  env.set("LANG", "zh_CN.UTF-8");
  EXPECT_EQ(detect(), Lang::Chinese);
}

TEST(I18nLang, DetectedOnceThenFixed) {
  TempHome home;
  home.env().set("QUOR_LANG", "zh");
  // The test relies on this reset so that the next lang() call detects from the QUOR_LANG just
  // set.
  set_lang_for_testing(std::nullopt);
  EXPECT_EQ(lang(), Lang::Chinese);
  // Both the variable and a preference file now say English; lang() must ignore both and keep its
  // first answer.
  home.env().set("QUOR_LANG", "en");
  write_file(home.prefs_file(), "ui.lang=en\n");
  EXPECT_EQ(lang(), Lang::Chinese);
  EXPECT_EQ(t(Msg::changes), "更改");
  // Clears the language again so that later tests do not inherit Chinese.
  set_lang_for_testing(std::nullopt);
}

TEST(I18nTable, EveryEntryInBothLanguages) {
  // The count and one fixed index are pinned, so adding, removing or reordering messages fails
  // here until these expectations and the exact-text table below are updated.
  ASSERT_EQ(kMsgCount, 97u);
  EXPECT_EQ(static_cast<std::size_t>(Msg::help_close), 86u);
  for (std::size_t i = 0; i < kMsgCount; ++i) {
    auto m = static_cast<Msg>(i);
    EXPECT_FALSE(text(m, Lang::English).empty()) << i;
    EXPECT_FALSE(text(m, Lang::Chinese).empty()) << i;
  }
}

// One word for one action across the Chinese interface, the words git's own Chinese uses:
// 丢弃 for discarding changes (never 撤回 "withdraw" or 还原 "restore"), 取消暂存 for unstaging
// (取消 alone reads "cancel").
TEST(I18nTable, ChineseUsesOneWordPerAction) {
  // All Chinese table entries are collected, along with the discard prompts built for both staged
  // and unstaged changes. The builders read the current language, so Chinese is forced only while
  // they run.
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < kMsgCount; ++i) texts.emplace_back(text(static_cast<Msg>(i), Lang::Chinese));
  set_lang_for_testing(Lang::Chinese);
  for (bool staged : {false, true}) {
    texts.push_back(discard_folder_prefix(staged));
    texts.push_back(discard_section_prefix_and_count(staged, 2).first);
  }
  for (const std::string& t : texts) {
    EXPECT_EQ(t.find("撤回"), std::string::npos) << t;
    EXPECT_EQ(t.find("还原"), std::string::npos) << t;
  }
  // From here on the language is passed to text() directly, so no forced language is needed.
  set_lang_for_testing(std::nullopt);
  struct Case {
    Msg m;
    std::string_view zh;
  } cases[] = {
      {Msg::unstage_all, "全部取消暂存"},
      {Msg::stage_all, "全部暂存"},
      {Msg::discard_all, "全部丢弃"},
      {Msg::confirm_discard, " 确认丢弃 "},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.m, Lang::Chinese), c.zh);
  // The unstage word must appear in the status hint as its own key label, with spaces around it.
  EXPECT_NE(text(Msg::status_hint, Lang::Chinese).find(" u:取消暂存 "), std::string::npos);
}

// Each row also checks the message's position, so a message that moves in the enum is caught.
// Leading and trailing spaces are part of the expected text.
TEST(I18nTable, TextsAreExactIncludingPadding) {
  struct Case {
    Msg m;
    std::size_t index;
    std::string_view en, zh;
  };
  const Case cases[] = {
      {Msg::status_hint, 0, " q:quit Tab:switch s:stage u:unstage r:refresh h:help ",
       " q:退出 Tab:切换 s:暂存 u:取消暂存 r:刷新 h:帮助 "},
      {Msg::not_a_repo_hint, 4, "Run `git init` to initialise one, or open quor inside a git repo.",
       "运行 `git init` 初始化，或在 git 仓库里打开 quor。"},
      {Msg::no_match, 5, "no match ", "无匹配 "},
      {Msg::pushing, 10, "  ⋯ Pushing…", "  ⋯ 推送中…"},
      {Msg::push_failed_prefix, 11, "  ✖ Push failed: ", "  ✖ 推送失败: "},
      {Msg::yes_or_esc, 19, "(y / Esc)", "(y / Esc)"},
      {Msg::discard_suffix, 21, "? (irreversible)", "？（不可撤销）"},
      {Msg::no_files, 30, "  (no files)", "  无文件"},
      {Msg::date_label, 39, "Date:   ", "日期: "},
      {Msg::commit_label, 41, "commit ", "commit "},
      {Msg::range_banner_hint, 68, "↑↓/click extend · V/Esc exit", "↑↓/点击 扩选 · V/Esc 退出"},
      {Msg::help_place_mode, 81, "Enter place mode: click a folder to copy there, Esc / right-click to cancel",
       "进入放置模式：点击文件夹复制到那里，Esc / 右键 取消"},
      {Msg::help_close, 86, "Close help", "关闭帮助"},
      {Msg::help_suspend, 87, "Suspend (fg in the shell resumes)", "挂起（在 shell 中用 fg 恢复）"},
      {Msg::clipboard_too_large, 88, "Selection too large for the clipboard (256 KiB at most)",
       "选中内容过大，无法复制到剪贴板（最多 256 KiB）"},
      {Msg::clipboard_file_changed, 89, "The file changed since it was shown: nothing copied, select again",
       "文件在显示后已更改：未复制，请重新选择"},
      {Msg::commit_button, 92, "Commit", "提交"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::size_t>(c.m), c.index);
    EXPECT_EQ(text(c.m, Lang::English), c.en) << c.index;
    EXPECT_EQ(text(c.m, Lang::Chinese), c.zh) << c.index;
  }
  // t() uses the current language, unlike text(), which takes it as an argument; the cancel label
  // keeps its padding.
  ForcedLang zh(Lang::Chinese);
  EXPECT_EQ(t(Msg::cancel), " 取消 ");
}

// Every builder in both languages. Each case runs in its language.
TEST(I18nBuilders, BothLanguages) {
  using fs_mutation::CreateFile;
  using fs_mutation::CreateFolder;
  using fs_mutation::HardDelete;
  using fs_mutation::Rename;
  using fs_mutation::Trash;
  // build is stored as a function so that it runs again after each language is forced, giving one
  // string per language.
  struct Case {
    const char* name;
    std::function<std::string()> build;
    std::string en, zh;
  };
  // Joins the prefix and the count with "|" so that one comparison covers both; staged with 4
  // gives "  ⚠ Discard all staged changes |(4 files)".
  auto pair_joined = [](bool staged, std::size_t n) {
    auto [prefix, count] = discard_section_prefix_and_count(staged, n);
    return prefix + "|" + count;
  };
  // The counters show position 0 as 1 ("1/12 "). Place banners count only the other items, so 3
  // gives "+2 more". copied_toast mentions skipped files only when given a second count.
  const Case cases[] = {
      {"counter", [] { return search_counter(0, 12, Wrap::None); }, "1/12 ", "1/12 "},
      {"counter bottom", [] { return search_counter(11, 12, Wrap::ToBottom); }, "12/12  ↻ bottom ",
       "12/12  ↻ 回到底部 "},
      {"counter top", [] { return search_counter(0, 3, Wrap::ToTop); }, "1/3  ↻ top ", "1/3  ↻ 回到顶部 "},
      {"edit empty", [] { return tree_edit_error(EditError::EmptyOrDot, "x"); }, "Name cannot be empty or `.` / `..`",
       "名字不能为空或是 `.` / `..`"},
      {"edit char", [] { return tree_edit_error(EditError::ForbiddenChar, "x"); },
       "Name cannot contain `/`, `\\`, or control chars", "名字不能包含 `/`、`\\` 或控制字符"},
      {"edit exists", [] { return tree_edit_error(EditError::Exists, "a.txt"); }, "`a.txt` already exists",
       "`a.txt` 已存在"},
      {"editor", [] { return edit_open_failed("No such file"); }, "Failed to open editor: No such file",
       "打开编辑器失败: No such file"},
      {"banner one", [] { return place_mode_banner("a.png", 1); }, " ❐ Placing a.png ", " ❐ 放置 a.png "},
      {"banner three", [] { return place_mode_banner("a.png", 3); }, " ❐ Placing a.png +2 more ",
       " ❐ 放置 a.png +2 项 "},
      {"discard folder staged", [] { return discard_folder_prefix(true); }, "  ⚠ Discard staged folder ",
       "  ⚠ 丢弃已暂存文件夹 "},
      {"discard folder", [] { return discard_folder_prefix(false); }, "  ⚠ Discard folder ", "  ⚠ 丢弃文件夹 "},
      {"section staged", [=] { return pair_joined(true, 4); }, "  ⚠ Discard all staged changes |(4 files)",
       "  ⚠ 丢弃全部已暂存的 |4 个文件"},
      {"section", [=] { return pair_joined(false, 1); }, "  ⚠ Discard all changes |(1 files)",
       "  ⚠ 丢弃全部未暂存的 |1 个文件"},
      {"trash file", [] { return tree_delete_confirm_prompt("a.txt", false, false); },
       "  ⚠ Move file `a.txt` to Trash? (y / Esc)  ", "  ⚠ 把文件 `a.txt` 移到回收站？(y / Esc)  "},
      {"delete folder", [] { return tree_delete_confirm_prompt("src", true, true); },
       "  ⚠ Permanently delete folder `src`? (cannot be undone) (y / Esc)  ",
       "  ⚠ 永久删除文件夹 `src`？(不可恢复) (y / Esc)  "},
      {"created", [] { return fs_mutation_success_toast(CreateFile{"n.txt"}); }, "Created n.txt", "已创建文件 n.txt"},
      {"created folder", [] { return fs_mutation_success_toast(CreateFolder{"d"}); }, "Created folder d",
       "已创建文件夹 d"},
      {"renamed",
       [] {
         // A rename toast names both the old and the new name.
         return fs_mutation_success_toast(Rename{"a", "b"});
       },
       "Renamed a → b", "已重命名 a → b"},
      {"trashed", [] { return fs_mutation_success_toast(Trash{"a"}); }, "Moved to Trash: a", "已移动到回收站: a"},
      {"deleted", [] { return fs_mutation_success_toast(HardDelete{"a"}); }, "Deleted permanently: a", "已永久删除: a"},
      {"create failed", [] { return fs_mutation_error_toast(CreateFile{"a"}, "E"); }, "Create file failed: E",
       "创建文件失败: E"},
      {"mkdir failed", [] { return fs_mutation_error_toast(CreateFolder{"a"}, "E"); }, "Create folder failed: E",
       "创建文件夹失败: E"},
      {"rename failed",
       [] {
         return fs_mutation_error_toast(Rename{"a", "b"}, "E");
       },
       "Rename failed: E", "重命名失败: E"},
      {"trash failed", [] { return fs_mutation_error_toast(Trash{"a"}, "E"); }, "Move to Trash failed: E",
       "移动到回收站失败: E"},
      {"delete failed", [] { return fs_mutation_error_toast(HardDelete{"a"}, "E"); }, "Delete failed: E",
       "删除失败: E"},
      {"push question", [] { return push_commits_question(3); }, "  Push 3 commits to remote?",
       "  推送 3 个提交到远端？"},
      {"push button", [] { return push_button(2); }, " ↑ Push (2) ", " ↑ 推送 (2) "},
      {"diverged", [] { return diverged_button(2, 5); }, " ⚠ Diverged ↑2 ↓5 — force push ",
       " ⚠ 已分叉 ↑2 ↓5 — 强制推送 "},
      {"behind", [] { return behind_notice(7); }, "  ↓ Behind remote by 7 — fetch/pull first",
       "  ↓ 落后远端 7 次提交 — 请先 fetch/pull"},
      {"push failed", [] { return push_failed_toast("rejected"); }, "Push failed: rejected", "推送失败: rejected"},
      {"copy failed", [] { return copy_failed_toast("E"); }, "Copy failed: E", "复制失败: E"},
      {"copied", [] { return copied_toast(2); }, "Copied 2 item(s)", "已复制 2 项"},
      {"copied, some skipped", [] { return copied_toast(2, 3); },
       "Copied 2 item(s), skipped 3 link(s) or special file(s)", "已复制 2 项，跳过 3 个链接或特殊文件"},
      {"copying", [] { return std::string(copying_text()); }, " ⋯ Copying… ", " ⋯ 正在复制… "},
      {"left out",
       [] {
         // The names are printed exactly as passed, quotes included, joined by ", ".
         return drop_left_out_toast({"\"/a\"", "\"/b\""});
       },
       "Not found, left out: \"/a\", \"/b\"", "未找到，已略过：\"/a\", \"/b\""},
      {"left out, many",
       [] {
         // Only the first three names are shown and the rest are counted: four names give "1, 2, 3
         // (+1 more)".
         return drop_left_out_toast({"1", "2", "3", "4"});
       },
       "Not found, left out: 1, 2, 3 (+1 more)", "未找到，已略过：1, 2, 3（另有 1 项）"},
      {"place hint", [] { return std::string(place_mode_hint()); },
       "  Click a folder to drop · click empty to drop at root · Esc / right-click to cancel",
       "  点击文件夹放置 · 点击空白放到根目录 · Esc / 右键 取消"},
      {"diff label", [] { return diff_mode_label(false, false); }, "  [unified][compact]  m/f toggle",
       "  [上下][局部]  m/f 切换"},
      {"diff label split full", [] { return diff_mode_label(true, true); }, "  [split][full]  m/f toggle",
       "  [左右][全量]  m/f 切换"},
      {"find hint", [] { return std::string(find_nav_hint()); }, "  n/N ", "  n/N 切换 "},
      {"submodule state", [] { return submodule_state(true, false, true); }, "new commits, untracked content",
       "新提交、含未跟踪内容"},
      {"submodule state none", [] { return submodule_state(false, false, false); }, "", ""},
      {"submodule discard", [] { return submodule_refusal(SubmoduleRefusal::Discard, "lib"); },
       "Submodule lib: discard is not offered here; change it in its own repository",
       "子模块 lib：此处不提供丢弃，请在它自己的仓库中处理"},
      {"submodule stage", [] { return submodule_refusal(SubmoduleRefusal::StageContent, "lib"); },
       "Submodule lib: changes to its content are staged in its own repository",
       "子模块 lib：其内容的更改只能在它自己的仓库中暂存"},
      {"submodule lines", [] { return submodule_refusal(SubmoduleRefusal::LineCounts, "lib"); },
       "Submodule lib: no line counts or diff of its content here; open it as its own repository",
       "子模块 lib：此处不显示其内容的行数与差异，请将它作为独立仓库打开"},
  };
  // The inner block ends the English ForcedLang before the Chinese one is created. The Chinese one
  // is cleared at the end of each pass, so every case runs in English and then in Chinese.
  for (const auto& c : cases) {
    {
      ForcedLang en(Lang::English);
      EXPECT_EQ(c.build(), c.en) << c.name;
    }
    ForcedLang zh(Lang::Chinese);
    EXPECT_EQ(c.build(), c.zh) << c.name;
  }
}

}  // namespace
}  // namespace quor::i18n
