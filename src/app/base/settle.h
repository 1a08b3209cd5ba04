// The settling rule every result goes through before its payload is installed.
#pragma once

#include "core/request_slot.h"

namespace quor {

// True when the payload is to be installed: the result is the slot's newest and carries no
// error. An error settles the slot stale with the text; an older generation changes nothing.
template <class R>
bool settle(RequestSlot& slot, const R& r) {
  if (!slot.accepts(r.generation)) return false;
  if (r.error) {
    slot.settle_error(*r.error);
    return false;
  }
  slot.settle_ok();
  return true;
}

}  // namespace quor
