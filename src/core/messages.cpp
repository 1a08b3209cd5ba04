// The message table in both languages. An entry's position is its Msg value; the comment on
// each line names it so a misplaced entry stands out in review.
#include "core/messages.h"

namespace quor::i18n::detail {

// The bound kMsgCount makes more initialisers than messages a compile error, but fewer still
// compile and leave the trailing pairs as empty string_views, so a message added without its entry
// shows as blank text rather than failing the build. Each brace pair fills MessagePair in member
// order, English first and Chinese second. Both views point into string literals, which live for
// the whole program, so handing them out never dangles. Leading and trailing spaces in the strings
// are part of the text and are kept as written.
const MessagePair kMessages[kMsgCount] = {
    /*  0 status_hint */
    {" q:quit Tab:switch s:stage u:unstage r:refresh h:help ", " q:退出 Tab:切换 s:暂存 u:取消暂存 r:刷新 h:帮助 "},
    /*  1 select_mode_hint */
    {"  Drag to select text, press v to exit select mode", "  拖拽鼠标选择文字，按 v 退出选择模式"},
    /*  2 help_title */ {" Keybindings ", " 快捷键帮助 "},
    /*  3 not_a_repo */ {"Not a git repository", "不在 git 仓库中"},
    /*  4 not_a_repo_hint */
    {"Run `git init` to initialise one, or open quor inside a git repo.",
     "运行 `git init` 初始化，或在 git 仓库里打开 quor。"},
    /*  5 no_match */ {"no match ", "无匹配 "},
    /*  6 push_ok */ {"Push succeeded", "推送成功"},
    /*  7 force_push_ok */ {"Force push succeeded", "强制推送成功"},
    /*  8 push_worker_crashed */ {"Push worker crashed, please retry", "推送线程异常退出，请重试"},
    /*  9 clipboard_failed */ {"Clipboard copy failed", "复制到剪贴板失败"},
    /* 10 pushing */ {"  ⋯ Pushing…", "  ⋯ 推送中…"},
    /* 11 push_failed_prefix */ {"  ✖ Push failed: ", "  ✖ 推送失败: "},
    /* 12 dismiss */ {"  [dismiss]", "  [关闭]"},
    /* 13 force_push_question */ {"  ⚠ Force push?", "  ⚠ 强制推送？"},
    /* 14 force_push_note */
    {"(overwrites remote, uses --force-with-lease)", "（会覆盖远端，使用 --force-with-lease）"},
    /* 15 push_question */ {"  Push to remote?", "  推送到远端？"},
    /* 16 confirm_force_push */ {" Confirm force push ", " 确认强制推送 "},
    /* 17 confirm_push */ {" Confirm push ", " 确认推送 "},
    /* 18 cancel */ {" Cancel ", " 取消 "},
    /* 19 yes_or_esc */ {"(y / Esc)", "(y / Esc)"},
    /* 20 discard_prefix */ {"  ⚠ Discard ", "  ⚠ 丢弃 "},
    /* 21 discard_suffix */ {"? (irreversible)", "？（不可撤销）"},
    /* 22 confirm_discard */ {" Confirm discard ", " 确认丢弃 "},
    /* 23 view_tree */ {"View: tree", "视图: 树形"},
    /* 24 view_list */ {"View: list", "视图: 列表"},
    /* 25 staged_changes */ {"Staged changes", "暂存的更改"},
    /* 26 changes */ {"Changes", "更改"},
    /* 27 stage_all */ {"Stage all", "全部暂存"},
    /* 28 unstage_all */ {"Unstage all", "全部取消暂存"},
    /* 29 discard_all */ {"Discard all", "全部丢弃"},
    /* 30 no_files */ {"  (no files)", "  无文件"},
    /* 31 select_file_for_diff */ {"Select a file to view diff", "选择一个文件查看 diff"},
    /* 32 select_file_for_preview */ {"Select a file to preview", "选择一个文件预览内容"},
    /* 33 layout_unified */ {"unified", "上下"},
    /* 34 layout_split */ {"split", "左右"},
    /* 35 mode_compact */ {"compact", "局部"},
    /* 36 mode_full */ {"full", "全量"},
    /* 37 select_commit */ {"  Select a commit to view details", "  选择一个 commit 查看详情"},
    /* 38 author_label */ {"Author: ", "作者: "},
    /* 39 date_label */ {"Date:   ", "日期: "},
    /* 40 refs_label */ {"Refs:   ", "引用: "},
    /* 41 commit_label */ {"commit ", "commit "},
    /* 42 changed_files */ {"Changed files", "变更文件"},
    /* 43 tree_label */ {"tree", "树形"},
    /* 44 list_label */ {"list", "列表"},
    /* 45 no_commits */ {"  (no commits)", "  无 commit"},
    /* 46 empty_label */ {"(empty)", "(空)"},
    /* 47 key_any_key */ {"any key", "任意键"},
    /* 48 key_shift_wheel */ {"Shift+Wheel / trackpad", "Shift+滚轮 / 触控板横划"},
    /* 49 key_drag_file */ {"Drag file into terminal", "拖文件进终端"},
    /* 50 key_right_click */ {"Right-click a tree row", "右键文件树行"},
    /* 51 help_quit */ {"Quit", "退出"},
    /* 52 help_switch_panel */ {"Switch focused panel (sidebar ↔ main panel)", "切换焦点面板（侧边栏 ↔ 主面板）"},
    /* 53 help_jump_tab */ {"Jump to the Nth tab", "跳转到第 N 个标签页"},
    /* 54 help_up */ {"Navigate up / scroll up", "向上导航 / 向上滚动"},
    /* 55 help_down */ {"Navigate down / scroll down", "向下导航 / 向下滚动"},
    /* 56 help_page_up */ {"Page up", "快速向上翻页"},
    /* 57 help_page_down */ {"Page down", "快速向下翻页"},
    /* 58 help_hscroll */ {"Horizontal scroll (diffs, previews, history lanes)", "横向滚动（Diff、预览、历史泳道）"},
    /* 59 help_hscroll_fast */ {"Horizontal fast scroll (10 cols)", "横向快速滚动（10 列）"},
    /* 60 help_range_by_1 */ {"Extend commit range by 1 (Graph tab)", "扩选一行提交（图表标签页）"},
    /* 61 help_range_by_10 */ {"Extend commit range by 10 (Graph tab)", "扩选 10 行提交（图表标签页）"},
    /* 62 help_exit_visual */ {"Exit visual mode / clear range", "退出可视模式 / 清除范围选择"},
    /* 63 help_shift_extend */
    {"Extend range (terminals that forward Shift; else use V)",
     "扩选（在支持 Shift 透传的终端，否则按 V 进入可视模式）"},
    /* 64 help_shift_click */
    {"Extend the range to the clicked commit", "扩选到所点击的提交"},
    /* 65 help_visual_mode */ {"Visual mode: commits (Graph), lines (diff)", "可视模式：提交范围（图表）、行（差异）"},
    /* 66 help_visual_click */ {"In visual mode: click = move endpoint", "可视模式下点击提交 = 改变终点"},
    /* 67 range_collapse_hint */
    {"Click any commit below to collapse back to single-select", "点击下方任一提交即可折叠范围回到单选"},
    /* 68 range_banner_hint */ {"↑↓/click extend · V/Esc exit", "↑↓/点击 扩选 · V/Esc 退出"},
    /* 69 help_line_ends */
    {"Line start / end (diffs, previews, search hits)", "回到行首 / 跳到行尾（Diff、预览、搜索结果）"},
    /* 70 help_mouse_hscroll */ {"Mouse horizontal scroll", "鼠标横向滚动"},
    /* 71 help_stage */ {"Stage / unstage (Git tab)", "暂存 / 取消暂存（Git 标签页）"},
    /* 72 help_discard */ {"Discard working-tree changes (Git tab)", "丢弃工作区的更改（Git 标签页）"},
    /* 73 help_toggle_layout */ {"Toggle diff layout (unified ↔ split)", "切换 Diff 布局（上下 ↔ 左右）"},
    /* 74 help_toggle_mode */ {"Toggle diff mode (compact ↔ full)", "切换 Diff 模式（局部 ↔ 全量）"},
    /* 75 help_toggle_tree */ {"Toggle list / tree view", "切换列表 / 树形视图"},
    /* 76 help_refresh */ {"Refresh", "刷新"},
    /* 77 help_select_mode */ {"Text selection mode", "文字选择模式"},
    /* 78 help_help */ {"Show / close this help", "显示 / 关闭此帮助"},
    /* 79 help_quick_open */
    {"Toggle quick-open palette (global fuzzy search)", "打开 / 关闭快速打开浮层（全局模糊搜索）"},
    /* 80 help_global_search */ {"Open global content-search palette", "打开全局内容搜索浮层"},
    /* 81 help_place_mode */
    {"Enter place mode: click a folder to copy there, Esc / right-click to cancel",
     "进入放置模式：点击文件夹复制到那里，Esc / 右键 取消"},
    /* 82 help_rename */ {"Rename the selected entry", "重命名选中项"},
    /* 83 help_trash */ {"Move to Trash (with confirm)", "移动到回收站（带确认）"},
    /* 84 help_delete */ {"Delete permanently (cannot be undone)", "永久删除（不可撤销）"},
    /* 85 help_context_menu */ {"Open file-tree context menu", "打开文件树右键菜单"},
    /* 86 help_close */ {"Close help", "关闭帮助"},
    /* 87 help_suspend */ {"Suspend (fg in the shell resumes)", "挂起（在 shell 中用 fg 恢复）"},
    /* 88 clipboard_too_large */
    {"Selection too large for the clipboard (256 KiB at most)", "选中内容过大，无法复制到剪贴板（最多 256 KiB）"},
    /* 89 clipboard_file_changed */
    {"The file changed since it was shown: nothing copied, select again", "文件在显示后已更改：未复制，请重新选择"},
    /* 90 help_commit */ {"Commit the staged changes (Git tab)", "提交已暂存的更改（Git 标签页）"},
    /* 91 help_commit_editor */ {"Commit, the message written in your editor", "提交，在编辑器中写说明"},
    /* 92 commit_button */ {"Commit", "提交"},
    /* 93 help_hunk_step */ {"Next / previous hunk (Git diff)", "下一个 / 上一个差异块（Git 差异）"},
    /* 94 help_list_ends */
    {"First / last loaded commit (Graph tab list)", "第一个 / 最后一个已载入的提交（图表标签页列表）"},
    /* 95 help_load_all */ {"Load the whole history (Graph tab)", "载入全部历史（图表标签页）"},
    /* 96 help_history_search */
    {"Search the whole history: message, author, id (Graph tab)", "搜索全部历史：说明、作者、ID（图表标签页）"},
};

}  // namespace quor::i18n::detail
