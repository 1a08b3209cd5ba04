// The Git tab's texts for discards, in both languages.
#pragma once

#include "core/i18n.h"

namespace quor::git_text {

using i18n::Text;

// A discard answered after what its question named had changed: nothing was discarded, and
// the question is shown again about what is there now.
inline constexpr Text kDiscardChanged{"Changed since the question was asked: nothing discarded, asking again",
                                      "提问之后有了改动：未丢弃，请重新确认"};
// What a discard question names could not be read (git's or the system's words follow).
inline constexpr Text kDiscardUnreadable{"Cannot discard: ", "无法丢弃: "};

}  // namespace quor::git_text
