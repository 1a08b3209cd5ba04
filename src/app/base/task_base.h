// What every task and result shares: the generation of the request slot that issued it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace quor {

using Generation = std::uint64_t;
// Set by the UI thread to stop a running content search early.
using CancelToken = std::shared_ptr<std::atomic<bool>>;

}  // namespace quor
