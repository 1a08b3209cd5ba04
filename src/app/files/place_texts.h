// Texts of place mode, copies and reveal, in both languages.
#pragma once

#include "core/i18n.h"

namespace quor::place_texts {

// Two-language texts: English first, Chinese second.
inline constexpr i18n::Text kDropBlockedBySelectMode{"Drop blocked by select mode — press v to exit, then retry",
                                                     "选择模式下无法放置 — 按 v 退出后重试"};
inline constexpr i18n::Text kCopyInProgress{"A copy is still in progress — please wait", "复制仍在进行中 — 请稍候"};
inline constexpr i18n::Text kCopyCancelling{"Cancelling the copy…", "正在取消复制…"};
// The badges are the same in both languages.
inline constexpr i18n::Text kPlaceBadge{" 📋 PLACE ", " 📋 PLACE "};
inline constexpr i18n::Text kCopyingBadge{" 📋 COPYING ", " 📋 COPYING "};
inline constexpr i18n::Text kEscCancels{"  Esc cancels", "  Esc 取消"};

}  // namespace quor::place_texts
