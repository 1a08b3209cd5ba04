/*
 * Decides the interface language and builds the user-visible texts in it. lang() stores the result
 * of detect() in an atomic, and a mutex makes sure only one caller runs detection. Detection runs
 * again only after set_lang_for_testing forgets the value. Each builder asks zh() when it is
 * called, so its output follows the language current at that moment. Fixed texts are read from
 * detail::kMessages by Msg index, and cat joins the pieces into a buffer sized once.
 */
#include "core/i18n.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "core/messages.h"
#include "core/prefs.h"
#include "core/utf8.h"
#include "core/whitespace.h"

namespace quor::i18n {

// Ties the last enumerator to kMsgCount, so adding a Msg without raising the count fails to
// compile; text() relies on kMsgCount as its bound.
static_assert(static_cast<std::size_t>(Msg::help_history_search) + 1 == kMsgCount);

namespace {

// Only 'A'..'Z' change, so bytes of multibyte UTF-8 pass through untouched; "ZH-CN" becomes
// "zh-cn".
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// -1 while undetected; otherwise the Lang value. Written under the mutex, read lock-free.
std::atomic<int> g_lang{-1};
// Serialises detection and every store to g_lang, so a detection in progress and an explicit set
// cannot interleave.
std::mutex g_detect_mu;

// Calls lang() each time, so the first builder used may trigger detection.
bool zh() { return lang() == Lang::Chinese; }

std::string num(std::size_t n) { return std::to_string(n); }

// Sums the sizes to reserve once. Temporaries in the list, such as num(n), live until the end of
// the caller's full expression, so the views stay valid while appending.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (auto p : parts) out.append(p);
  return out;
}

}  // namespace

// Trimmed and case-insensitive, and only the listed spellings decide. "zh-TW" or "fr" give
// nullopt, so detect() moves on to the environment.
std::optional<Lang> lang_from_pref(std::string_view ui_lang) {
  std::string v = ascii_lower(whitespace::trim(ui_lang));
  if (v == "zh" || v == "zh-cn" || v == "zh_cn" || v == "zh-hans") return Lang::Chinese;
  if (v == "en" || v == "en-us" || v == "en_us") return Lang::English;
  return std::nullopt;
}

// Any value that is valid UTF-8 and not blank decides, so the first such variable ends the search.
// "zh_TW.UTF-8" gives Chinese, while "C" or "fr_FR" give English.
std::optional<Lang> lang_from_env_value(std::string_view value) {
  if (!utf8::is_valid(value)) return std::nullopt;
  std::string_view v = whitespace::trim(value);
  if (v.empty()) return std::nullopt;
  bool chinese = v.size() >= 2 && (v[0] == 'z' || v[0] == 'Z') && (v[1] == 'h' || v[1] == 'H');
  return chinese ? Lang::Chinese : Lang::English;
}

// A preference that decides nothing, such as "ui.lang=fr", falls through to the variables in their
// listed order.
Lang detect() {
  if (auto pref = prefs::get("ui.lang"))
    if (auto l = lang_from_pref(*pref)) return *l;
  for (const char* var : {"QUOR_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v) continue;
    if (auto l = lang_from_env_value(v)) return *l;
  }
  return Lang::English;
}

// Double-checked: the acquire load is the lock-free path once a value is stored. Inside the lock a
// relaxed reload suffices because the mutex orders it, and the release store publishes the value
// to later acquire loads.
Lang lang() {
  int v = g_lang.load(std::memory_order_acquire);
  if (v >= 0) return static_cast<Lang>(v);
  std::lock_guard lock(g_detect_mu);
  v = g_lang.load(std::memory_order_relaxed);
  if (v < 0) {
    v = static_cast<int>(detect());
    g_lang.store(v, std::memory_order_release);
  }
  return static_cast<Lang>(v);
}

// Taking the mutex makes a concurrent first detection finish before this store, so the explicit
// choice is not overwritten.
void set_lang(Lang l) {
  std::lock_guard lock(g_detect_mu);
  g_lang.store(static_cast<int>(l), std::memory_order_release);
}

// nullopt stores -1, the undetected marker, so the next lang() detects again.
void set_lang_for_testing(std::optional<Lang> forced) {
  std::lock_guard lock(g_detect_mu);
  g_lang.store(forced ? static_cast<int>(*forced) : -1, std::memory_order_release);
}

// An index at or past kMsgCount yields an empty view rather than reading outside the table.
std::string_view text(Msg m, Lang l) {
  auto i = static_cast<std::size_t>(m);
  if (i >= kMsgCount) return {};
  const detail::MessagePair& p = detail::kMessages[i];
  return l == Lang::Chinese ? p.zh : p.en;
}

std::string_view t(Msg m) { return text(m, lang()); }

// current is zero-based: (0, 12, None) gives "1/12 ", and (4, 12, ToTop) gives "5/12  ↻ top ".
// Each wrap text carries its own trailing space.
std::string search_counter(std::size_t current, std::size_t total, Wrap wrap) {
  std::string pos = cat({num(current + 1), "/", num(total)});
  switch (wrap) {
    case Wrap::ToBottom: return cat({pos, zh() ? "  ↻ 回到底部 " : "  ↻ bottom "});
    case Wrap::ToTop: return cat({pos, zh() ? "  ↻ 回到顶部 " : "  ↻ top "});
    case Wrap::None: break;
  }
  return pos + " ";
}

// Only Exists uses name; it leaves the switch and quotes the name in backticks.
std::string tree_edit_error(EditError e, std::string_view name) {
  switch (e) {
    case EditError::EmptyOrDot:
      return std::string(zh() ? "名字不能为空或是 `.` / `..`" : "Name cannot be empty or `.` / `..`");
    case EditError::ForbiddenChar:
      return std::string(zh() ? "名字不能包含 `/`、`\\` 或控制字符"
                              : "Name cannot contain `/`, `\\`, or control chars");
    case EditError::Exists: break;
  }
  return cat({"`", name, zh() ? "` 已存在" : "` already exists"});
}

std::string edit_open_failed(std::string_view err) {
  return cat({zh() ? "打开编辑器失败: " : "Failed to open editor: ", err});
}

// With n_items 0 or 1 only the name is shown; with 3 items the suffix reads "+2 more".
std::string place_mode_banner(std::string_view name, std::size_t n_items) {
  std::string_view lead = zh() ? " ❐ 放置 " : " ❐ Placing ";
  if (n_items <= 1) return cat({lead, name, " "});
  return cat({lead, name, " +", num(n_items - 1), zh() ? " 项 " : " more "});
}

std::string discard_folder_prefix(bool staged) {
  if (zh()) return staged ? "  ⚠ 丢弃已暂存文件夹 " : "  ⚠ 丢弃文件夹 ";
  return staged ? "  ⚠ Discard staged folder " : "  ⚠ Discard folder ";
}

// Returned as a pair so the caller can style the count apart. English wraps the count as "(N
// files)", Chinese appends "个文件".
std::pair<std::string, std::string> discard_section_prefix_and_count(bool staged, std::size_t n) {
  if (zh()) return {staged ? "  ⚠ 丢弃全部已暂存的 " : "  ⚠ 丢弃全部未暂存的 ", num(n) + " 个文件"};
  return {staged ? "  ⚠ Discard all staged changes " : "  ⚠ Discard all changes ", cat({"(", num(n), " files)"})};
}

std::string tree_delete_confirm_prompt(std::string_view name, bool is_folder, bool permanent) {
  if (zh()) {
    std::string_view kind = is_folder ? "文件夹" : "文件";
    if (permanent) return cat({"  ⚠ 永久删除", kind, " `", name, "`？(不可恢复) (y / Esc)  "});
    return cat({"  ⚠ 把", kind, " `", name, "` 移到回收站？(y / Esc)  "});
  }
  std::string_view kind = is_folder ? "folder" : "file";
  if (permanent) return cat({"  ⚠ Permanently delete ", kind, " `", name, "`? (cannot be undone) (y / Esc)  "});
  return cat({"  ⚠ Move ", kind, " `", name, "` to Trash? (y / Esc)  "});
}

// z is captured once, so every branch uses the same language. The final else covers HardDelete,
// the last alternative.
std::string fs_mutation_success_toast(const FsMutationKind& kind) {
  const bool z = zh();
  return std::visit(
      [z](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, fs_mutation::CreateFile>) return cat({z ? "已创建文件 " : "Created ", k.name});
        else if constexpr (std::is_same_v<K, fs_mutation::CreateFolder>)
          return cat({z ? "已创建文件夹 " : "Created folder ", k.name});
        else if constexpr (std::is_same_v<K, fs_mutation::Rename>)
          return cat({z ? "已重命名 " : "Renamed ", k.old_name, " → ", k.new_name});
        else if constexpr (std::is_same_v<K, fs_mutation::Trash>)
          return cat({z ? "已移动到回收站: " : "Moved to Trash: ", k.name});
        else return cat({z ? "已永久删除: " : "Deleted permanently: ", k.name});
      },
      kind);
}

// Both tables are indexed by kind.index(), so their entries follow the variant's alternative
// order: index 2 is Rename and index 4 is HardDelete.
std::string fs_mutation_error_toast(const FsMutationKind& kind, std::string_view err) {
  static constexpr std::string_view kEn[] = {"Create file failed", "Create folder failed", "Rename failed",
                                             "Move to Trash failed", "Delete failed"};
  static constexpr std::string_view kZh[] = {"创建文件失败", "创建文件夹失败", "重命名失败", "移动到回收站失败",
                                             "删除失败"};
  static_assert(std::size(kEn) == std::variant_size_v<FsMutationKind>);
  std::string_view op = (zh() ? kZh : kEn)[kind.index()];
  return cat({op, ": ", err});
}

std::string push_commits_question(std::size_t n) {
  if (zh()) return cat({"  推送 ", num(n), " 个提交到远端？"});
  return cat({"  Push ", num(n), " commits to remote?"});
}

std::string push_button(std::size_t ahead) { return cat({zh() ? " ↑ 推送 (" : " ↑ Push (", num(ahead), ") "}); }

// With ahead 2 and behind 3 the English text is " ⚠ Diverged ↑2 ↓3 — force push ".
std::string diverged_button(std::size_t ahead, std::size_t behind) {
  return cat({zh() ? " ⚠ 已分叉 ↑" : " ⚠ Diverged ↑", num(ahead), " ↓", num(behind),
              zh() ? " — 强制推送 " : " — force push "});
}

std::string behind_notice(std::size_t behind) {
  if (zh()) return cat({"  ↓ 落后远端 ", num(behind), " 次提交 — 请先 fetch/pull"});
  return cat({"  ↓ Behind remote by ", num(behind), " — fetch/pull first"});
}

std::string push_failed_toast(std::string_view err) { return cat({zh() ? "推送失败: " : "Push failed: ", err}); }

// Joins the set flags in a fixed order with a separator only between them. (true, false, true)
// gives "new commits, untracked content", and no flags give an empty string.
std::string submodule_state(bool new_commits, bool modified_content, bool untracked_content) {
  std::string out;
  auto add = [&](bool set, std::string_view en, std::string_view z) {
    if (!set) return;
    if (!out.empty()) out += zh() ? "、" : ", ";
    out += zh() ? z : en;
  };
  add(new_commits, "new commits", "新提交");
  add(modified_content, "modified content", "内容已修改");
  add(untracked_content, "untracked content", "含未跟踪内容");
  return out;
}

// LineCounts breaks out of the switch and takes the final message.
std::string submodule_refusal(SubmoduleRefusal what, std::string_view path) {
  switch (what) {
    case SubmoduleRefusal::Discard:
      if (zh()) return cat({"子模块 ", path, "：此处不提供丢弃，请在它自己的仓库中处理"});
      return cat({"Submodule ", path, ": discard is not offered here; change it in its own repository"});
    case SubmoduleRefusal::StageContent:
      if (zh()) return cat({"子模块 ", path, "：其内容的更改只能在它自己的仓库中暂存"});
      return cat({"Submodule ", path, ": changes to its content are staged in its own repository"});
    case SubmoduleRefusal::LineCounts: break;
  }
  if (zh()) return cat({"子模块 ", path, "：此处不显示其内容的行数与差异，请将它作为独立仓库打开"});
  return cat({"Submodule ", path, ": no line counts or diff of its content here; open it as its own repository"});
}

std::string copy_failed_toast(std::string_view err) { return cat({zh() ? "复制失败: " : "Copy failed: ", err}); }

// The skipped part is added only when skipped is above zero.
std::string copied_toast(std::size_t n, std::uint64_t skipped) {
  if (zh()) {
    std::string out = cat({"已复制 ", num(n), " 项"});
    if (skipped > 0) out += cat({"，跳过 ", num(skipped), " 个链接或特殊文件"});
    return out;
  }
  std::string out = cat({"Copied ", num(n), " item(s)"});
  if (skipped > 0) out += cat({", skipped ", num(skipped), " link(s) or special file(s)"});
  return out;
}

// At most kShown names are listed, followed by a count of the rest. Five names give the first
// three plus " (+2 more)".
std::string drop_left_out_toast(const std::vector<std::string>& quoted_names) {
  constexpr std::size_t kShown = 3;
  std::string out = zh() ? "未找到，已略过：" : "Not found, left out: ";
  for (std::size_t i = 0; i < quoted_names.size() && i < kShown; ++i) {
    if (i > 0) out += ", ";
    out += quoted_names[i];
  }
  if (quoted_names.size() > kShown) {
    const std::string more = num(quoted_names.size() - kShown);
    out += zh() ? cat({"（另有 ", more, " 项）"}) : cat({" (+", more, " more)"});
  }
  return out;
}

std::string_view copying_text() { return zh() ? " ⋯ 正在复制… " : " ⋯ Copying… "; }

std::string_view place_mode_hint() {
  return zh() ? "  点击文件夹放置 · 点击空白放到根目录 · Esc / 右键 取消"
              : "  Click a folder to drop · click empty to drop at root · Esc / right-click to cancel";
}

// The bracketed words come from the message table through t(), so they match the labels used
// elsewhere.
std::string diff_mode_label(bool side_by_side, bool full_file) {
  return cat({"  [", t(side_by_side ? Msg::layout_split : Msg::layout_unified), "][",
              t(full_file ? Msg::mode_full : Msg::mode_compact), "]  ", zh() ? "m/f 切换" : "m/f toggle"});
}

std::string_view find_nav_hint() { return zh() ? "  n/N 切换 " : "  n/N "; }

}  // namespace quor::i18n
