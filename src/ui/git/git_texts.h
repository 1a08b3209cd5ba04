// Texts of the Git tab's drawing and actions.
#pragma once

#include "core/i18n.h"

namespace quor::ui::git_view_text {

// The status line's names of the tab's most used keys.
inline constexpr i18n::Text kHintEdit{"edit", "编辑"};
inline constexpr i18n::Text kHintStage{"stage", "暂存"};
inline constexpr i18n::Text kHintUnstage{"unstage", "取消暂存"};
inline constexpr i18n::Text kHintDiscard{"discard", "丢弃"};
inline constexpr i18n::Text kHintSelectLines{"select", "选择行"};
inline constexpr i18n::Text kHintRefresh{"refresh", "刷新"};

}  // namespace quor::ui::git_view_text
