// Running a program to completion with its output captured.
//
// Used for `git push`: the program is started directly (no shell), so nothing in the
// arguments is ever interpreted; standard input is the null device; standard output and
// standard error are read together until both close, so neither pipe can fill up and stall
// the child.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quor {

struct ProcessSpec {
  std::string program;                 // looked up in PATH unless it contains a "/"
  std::vector<std::string> args;       // without the program name
  std::filesystem::path cwd;           // empty: the current directory
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) the inherited environment
};

struct ProcessOutput {
  int exit_status = -1;   // the exit code, or -1 when the process was killed by a signal
  std::string out;
  std::string err;
};

// Runs the program and waits for it. An Error (the system's reason, e.g. "No such file or
// directory") when it cannot be started; otherwise its status and output, whatever the status.
Result<ProcessOutput> run_process(const ProcessSpec& command);

}  // namespace quor
