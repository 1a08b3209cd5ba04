#include <pthread.h>

#include <string>

#include "core/thread_name.h"

namespace quor {

void set_current_thread_name(std::string_view name) {
#if defined(__APPLE__)
  std::string n(name.substr(0, 63));
  pthread_setname_np(n.c_str());
#else
  std::string n(name.substr(0, 15));  // the kernel keeps 15 bytes and a NUL
  pthread_setname_np(pthread_self(), n.c_str());
#endif
}

}  // namespace quor
