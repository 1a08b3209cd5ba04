// Small helpers the benchmark programs share: medians, elapsed times, the lines a command
// prints, and ticking an App until something holds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quor::bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The lines `command` (run by the shell) prints on its output, without their newlines.
inline std::vector<std::string> lines_of_command(const std::string& command) {
  std::vector<std::string> out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(std::move(line));
  }
  ::pclose(p);
  return out;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM", "RssAnon"); 0 when absent.
inline long status_kib(const char* field) {
  long kib = 0;
  const std::size_t n = std::strlen(field);
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, field, n) == 0 && line[n] == ':') kib = std::strtol(line + n + 1, nullptr, 10);
    }
    std::fclose(f);
  }
  return kib;
}

// Ticks `app` until `done` or the deadline; false on the deadline.
template <class App>
bool tick_until(App& app, const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    app.tick();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace quor::bench
