// Starting a helper program detached (reveal): stdin, stdout and stderr on /dev/null, a
// session of its own, reaped by a detached thread. Returns once it has started.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace quor::files::detail {

Result<void> spawn_detached(const std::vector<std::string>& argv);

}  // namespace quor::files::detail
