// Naming the calling thread, for debuggers and process listings.
#pragma once

#include <string_view>

namespace quor {

// Sets the calling thread's name. Where the system limits names (Linux: 15 bytes), the name
// is cut to the limit at a byte boundary; the full name stays the program's own.
void set_current_thread_name(std::string_view name);

}  // namespace quor
