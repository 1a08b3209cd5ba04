// The commit panel's and the commit's texts, in both languages.
#pragma once

#include "core/i18n.h"

namespace quor::commit_text {

using i18n::Text;

// Each Text holds the English wording first and the Chinese second. Leading and trailing spaces
// are part of the wording, so a piece can be joined to the count or name written next to it.
inline constexpr Text kTitle{" Commit ", " 提交 "};
inline constexpr Text kTitleAmend{" Amend last commit ", " 修改上一个提交 "};
inline constexpr Text kButton{" Commit ", " 提交 "};
// The two amend labels share a width, so toggling changes only the mark inside the brackets.
inline constexpr Text kAmendOn{"[x] Amend", "[x] 修改上次提交"};
inline constexpr Text kAmendOff{"[ ] Amend", "[ ] 修改上次提交"};
inline constexpr Text kHint{"Ctrl+S / Ctrl+Enter commit · Esc close (draft kept) · Alt+A amend",
                            "Ctrl+S / Ctrl+Enter 提交 · Esc 关闭(保留草稿) · Alt+A 修改上次提交"};
inline constexpr Text kHintRunning{"Ctrl+C cancels", "Ctrl+C 取消"};
inline constexpr Text kPlaceholder{"Subject line, then a blank line and the body", "第一行为标题，空一行后写正文"};
// The singular and plural forms are chosen by the staged count. Chinese has no plural, so both of
// its forms are the same; kLines and kOneLine follow the same pattern.
inline constexpr Text kFilesStaged{" files staged", " 个文件已暂存"};
inline constexpr Text kOneFileStaged{" file staged", " 个文件已暂存"};
// The status-line pieces from here down begin with " · " so that several can be appended one after
// another to the staged count.
inline constexpr Text kOnBranch{" · on ", " · 位于 "};
inline constexpr Text kAmending{" · amending HEAD", " · 修改 HEAD"};
inline constexpr Text kForcePushNeeded{" · already pushed: a force push will be needed", " · 已推送：之后需要强制推送"};
inline constexpr Text kMerging{" · concluding a merge", " · 完成合并"};
inline constexpr Text kCherryPicking{" · concluding a cherry-pick", " · 完成拣选"};
inline constexpr Text kReverting{" · concluding a revert", " · 完成还原"};
inline constexpr Text kAuthorKept{" · author stays ", " · 作者保持为 "};
inline constexpr Text kFirstCommit{" · its first commit", " · 该分支的第一个提交"};
inline constexpr Text kDetached{" · on no branch (detached HEAD): the commit will belong to no branch",
                                " · 不在任何分支上(分离的 HEAD)：提交将不属于任何分支"};
// The trailing space leaves room for the running seconds, and kGivesUpAfter can follow to show the
// time limit.
inline constexpr Text kCommitting{"Committing… (hooks running) ", "正在提交…(钩子运行中) "};
inline constexpr Text kGivesUpAfter{" · gives up after ", " · 超时上限 "};
inline constexpr Text kFailedTitle{" git commit failed ", " git commit 失败 "};
inline constexpr Text kLines{" lines", " 行"};
inline constexpr Text kOneLine{" line", " 行"};
inline constexpr Text kEarlierDropped{" earlier not kept", " 更早的输出未保留"};
inline constexpr Text kOutputKeys{"PgUp/PgDn or the wheel scroll", "PgUp/PgDn 或滚轮滚动"};

// Toasts and refusals.
inline constexpr Text kCommitted{"Committed ", "已提交 "};
// Refusals worded after git's own objections, shown before any thread is started.
inline constexpr Text kNothingStaged{"Nothing staged to commit (stage files first, or amend)",
                                     "没有已暂存的更改可提交(请先暂存文件，或修改上次提交)"};
inline constexpr Text kEmptyMessage{"The commit message is empty once git has cleaned it up: nothing committed",
                                    "提交说明经 git 清理后为空：未提交"};
inline constexpr Text kUnmerged{"Unmerged paths: resolve and stage them before committing",
                                "存在未合并的路径：请先解决冲突并暂存"};
inline constexpr Text kNoRepo{"Not in a git repository: nothing to commit", "不在 git 仓库中：无法提交"};
inline constexpr Text kNoHead{"There is no commit to amend yet", "还没有可修改的提交"};
inline constexpr Text kAlreadyRunning{"A commit is already running", "已有提交正在进行"};
inline constexpr Text kCommitFailed{"Commit failed: ", "提交失败: "};
// The ten minutes are written into the text itself, so changing the time limit means changing both
// languages here too.
inline constexpr Text kTimedOut{"Commit timed out after 10 minutes", "提交超时(10 分钟)"};
inline constexpr Text kCancelled{"Commit cancelled", "提交已取消"};
inline constexpr Text kWorkerLost{"Commit worker crashed, please retry", "提交线程异常结束，请重试"};
inline constexpr Text kDraftUnsaved{"The commit draft could not be saved: ", "无法保存提交草稿: "};
inline constexpr Text kIndexBusy{"A commit is running: the index stays as it is until it ends",
                                 "正在提交：提交结束前暂存区不能更改"};
// Written on the main screen before the signing commit gets the terminal. It ends in a newline so
// a passphrase prompt starts on a line of its own.
inline constexpr Text kSigningNotice{"quor: git commit is signing the commit and may ask for your passphrase…\n",
                                     "quor: git commit 正在签名提交，可能会要求输入密码…\n"};

}  // namespace quor::commit_text
