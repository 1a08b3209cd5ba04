// Localisation: the interface language and every fixed text the user sees.
//
// The language is decided once per process, on first use, from the preference "ui.lang" and
// then the locale variables; it never changes afterwards, so a text built early and one built
// late always agree. Fixed texts live in one table indexed by `Msg`; texts with values in
// them come from the small builders below, so that no caller assembles a sentence itself.
//
//   t(Msg::staged_changes)          -> "Staged changes" / "暂存的更改"
//   search_counter(0, 12, Wrap::None) -> "1/12 "
//
// Leading and trailing spaces in the texts are deliberate: they pad labels and status-line
// pieces, and the renderer draws the texts as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fs_mutation.h"

namespace quor::i18n {

enum class Lang { English, Chinese };

// Detection, in order: the preference "ui.lang"; QUOR_LANG, LC_ALL, LC_MESSAGES, LANG (the
// first one that is set, valid UTF-8 and not blank decides); English.
Lang detect();
// The two rules on their own. nullopt: this source does not decide.
std::optional<Lang> lang_from_pref(std::string_view ui_lang);
std::optional<Lang> lang_from_env_value(std::string_view value);

// The process's language: detected on the first call (once, even with concurrent callers),
// then read without locking.
Lang lang();
// Switches the language while the program runs (the user's choice, which the caller also
// stores as "ui.lang"). Texts drawn from then on are in `l`; texts a feature built and kept
// earlier stay as they were until it builds them again.
void set_lang(Lang l);
// Forces the language (a value) or forgets it so the next lang() detects again (nullopt).
// For tests only.
void set_lang_for_testing(std::optional<Lang> forced);

// The message table. The enumerator values are the table's indices.
enum class Msg : std::uint8_t {
  status_hint = 0,
  select_mode_hint,
  help_title,
  not_a_repo,
  not_a_repo_hint,
  no_match,
  push_ok,
  force_push_ok,
  push_worker_crashed,
  clipboard_failed,
  pushing,
  push_failed_prefix,
  dismiss,
  force_push_question,
  force_push_note,
  push_question,
  confirm_force_push,
  confirm_push,
  cancel,
  yes_or_esc,
  discard_prefix,
  discard_suffix,
  confirm_discard,
  view_tree,
  view_list,
  staged_changes,
  changes,
  stage_all,
  unstage_all,
  discard_all,
  no_files,
  select_file_for_diff,
  select_file_for_preview,
  layout_unified,
  layout_split,
  mode_compact,
  mode_full,
  select_commit,
  author_label,
  date_label,
  refs_label,
  commit_label,
  changed_files,
  tree_label,
  list_label,
  no_commits,
  empty_label,
  key_any_key,
  key_shift_wheel,
  key_drag_file,
  key_right_click,
  help_quit,
  help_switch_panel,
  help_jump_tab,
  help_up,
  help_down,
  help_page_up,
  help_page_down,
  help_hscroll,
  help_hscroll_fast,
  help_range_by_1,
  help_range_by_10,
  help_exit_visual,
  help_shift_extend,
  help_shift_click,
  help_visual_mode,
  help_visual_click,
  range_collapse_hint,
  range_banner_hint,
  help_line_ends,
  help_mouse_hscroll,
  help_stage,
  help_discard,
  help_toggle_layout,
  help_toggle_mode,
  help_toggle_tree,
  help_refresh,
  help_select_mode,
  help_help,
  help_quick_open,
  help_global_search,
  help_place_mode,
  help_rename,
  help_trash,
  help_delete,
  help_context_menu,
  help_close = 86,
  help_suspend,
  clipboard_too_large,
  clipboard_file_changed,
  help_commit,
  help_commit_editor,
  commit_button,
  help_hunk_step,
  help_list_ends,
  help_load_all,
  help_history_search,
};
inline constexpr std::size_t kMsgCount = 97;

// The entry in the current language.
std::string_view t(Msg m);

// A text of a feature beyond the numbered table, kept in both languages in the feature's own
// message list (a table of `Text` constants in its folder), so that features add texts
// without renumbering the shared table.
//
//   inline constexpr i18n::Text kBinaryFile{"Binary file — no text diff", "二进制文件，无文本差异"};
//   buf.set_string(x, y, i18n::t(kBinaryFile), style);
struct Text {
  std::string_view en;
  std::string_view zh;
};
inline std::string_view t(const Text& text) { return lang() == Lang::Chinese ? text.zh : text.en; }
// The entry in a given language.
std::string_view text(Msg m, Lang l);

// In-view find counter: "{current+1}/{total} ", with a note when the step just wrapped.
enum class Wrap { None, ToBottom, ToTop };
std::string search_counter(std::size_t current, std::size_t total, Wrap wrap);

// Why an inline create/rename name was refused.
enum class EditError { EmptyOrDot, ForbiddenChar, Exists };
std::string tree_edit_error(EditError e, std::string_view name);

std::string edit_open_failed(std::string_view err);
// " 📋 Placing {name} " or, with more than one item, " 📋 Placing {name} +{n-1} more ".
std::string place_mode_banner(std::string_view name, std::size_t n_items);
std::string discard_folder_prefix(bool staged);
// (prefix, count text), drawn in two styles.
std::pair<std::string, std::string> discard_section_prefix_and_count(bool staged, std::size_t n);
std::string tree_delete_confirm_prompt(std::string_view name, bool is_folder, bool permanent);
std::string fs_mutation_success_toast(const FsMutationKind& kind);
std::string fs_mutation_error_toast(const FsMutationKind& kind, std::string_view err);

// Push panel and its toasts.
std::string push_commits_question(std::size_t n);  // "  Push {} commits to remote?"
std::string push_button(std::size_t ahead);        // " ↑ Push ({}) "
std::string diverged_button(std::size_t ahead, std::size_t behind);
std::string behind_notice(std::size_t behind);
std::string push_failed_toast(std::string_view err);  // "Push failed: " + err

// A submodule's entry in the Git tab: what changed in it, in git's words ("new commits,
// modified content"; empty when nothing is set), and what the tab does not do for it.
std::string submodule_state(bool new_commits, bool modified_content, bool untracked_content);
enum class SubmoduleRefusal { Discard, StageContent, LineCounts };
std::string submodule_refusal(SubmoduleRefusal what, std::string_view path);

// Copy (place mode, drag-and-drop) toasts and chrome.
std::string copy_failed_toast(std::string_view err);  // "Copy failed: " + err
// "Copied {} item(s)", and ", skipped {} link(s) or special file(s)" when some were.
std::string copied_toast(std::size_t n, std::uint64_t skipped = 0);
std::string_view copying_text();  // " ⋯ Copying… "
// Dropped paths that do not exist: "Not found, left out: "/a", "/b", "/c" (+2 more)"; the
// names come quoted.
std::string drop_left_out_toast(const std::vector<std::string>& quoted_names);
std::string_view place_mode_hint();  // "  Click a folder to drop · …"

// Diff header label "  [unified][compact]  m/f toggle", words from the table.
std::string diff_mode_label(bool side_by_side, bool full_file);
// Status-line tail after the in-view find position: "  n/N ".
std::string_view find_nav_hint();

}  // namespace quor::i18n
