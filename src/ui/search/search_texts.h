// Texts of the Search tab's drawing and actions.
#pragma once

#include "core/i18n.h"

namespace quor::ui::search_view_text {

// The status line's names of the tab's most used keys.
inline constexpr i18n::Text kHintQuery{"query", "输入查询"};
inline constexpr i18n::Text kHintOpen{"open", "打开"};
inline constexpr i18n::Text kHintAgain{"search again", "重新搜索"};

}  // namespace quor::ui::search_view_text
