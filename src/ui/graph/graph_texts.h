// Texts of the Graph tab's drawing and actions.
#pragma once

#include "core/i18n.h"

namespace quor::ui::graph_view_text {

// The status line's names of the tab's most used keys.
inline constexpr i18n::Text kHintRange{"range", "选择范围"};
inline constexpr i18n::Text kHintRefresh{"refresh", "刷新"};
inline constexpr i18n::Text kHintLoadAll{"load all", "全部载入"};
inline constexpr i18n::Text kHintSearch{"search", "搜索"};

}  // namespace quor::ui::graph_view_text
