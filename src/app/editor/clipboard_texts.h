// The clipboard's texts, in both languages.
#pragma once

#include "core/i18n.h"

namespace quor::clipboard_text {

using i18n::Text;

// The copy goes out as a terminal sequence that many terminals ignore by default, and none
// says whether it took: the toast cannot claim success, so it names the way that always works,
// the terminal's own selection in select mode.
inline constexpr Text kSent{"Sent to the terminal's clipboard · nothing copied? press v and select with the mouse",
                            "已发送到终端剪贴板 · 没有复制上？按 v 后用鼠标选择"};

}  // namespace quor::clipboard_text
