// Storage of the message table, shared by i18n.cpp and messages.cpp only.
#pragma once

#include <string_view>

#include "core/i18n.h"

namespace quor::i18n::detail {

struct MessagePair {
  std::string_view en;
  std::string_view zh;
};

extern const MessagePair kMessages[kMsgCount];

}  // namespace quor::i18n::detail
