// Reveal in the file manager: the URI, "not supported" without a desktop session, and the
// helper started detached (input from /dev/null, a session of its own) with the URI.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <optional>
#include "files/reveal.h"

namespace quor::files {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nullptr, unsets) a variable for the scope.
class EnvVar {
 public:
  // Saves the current value before changing it, so the destructor can put it back; a null value
  // unsets the variable.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  // Restores the saved value, or unsets the variable if it did not exist before the constructor
  // ran.
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Reveal, FileUriEscapesEverythingButThePlainBytes) {
  // Space becomes %20, the two UTF-8 bytes of ü become %C3%BC, the quote becomes %27 and the
  // percent sign becomes %25.
  EXPECT_EQ(file_uri("/tmp/a b/ü'x%.txt"), "file:///tmp/a%20b/%C3%BC%27x%25.txt");
  EXPECT_EQ(file_uri("/a-b_c~d"), "file:///a-b_c~d");
}

TEST(Reveal, WithoutADesktopSessionItIsNotSupported) {
  // Two cases, each with `WAYLAND_DISPLAY` unset: a display but no session bus, and a session bus
  // but no display.
  for (auto [bus, display] : {std::pair<const char*, const char*>{nullptr, ":0"}, {"unix:path=/x", nullptr}}) {
    EnvVar b("DBUS_SESSION_BUS_ADDRESS", bus), d("DISPLAY", display), w("WAYLAND_DISPLAY", nullptr);
    auto r = reveal_in_file_manager("/tmp");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("not supported"), std::string::npos) << r.error().message;
  }
}

TEST(Reveal, TheHelperRunsDetachedWithTheUri) {
  char tmpl[] = "/tmp/quor-reveal-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  const fs::path out = root / "out";
  const fs::path bin = root / "bin";
  fs::create_directory(bin);
  {
    std::ofstream s(bin / "gdbus");
    // The fake `gdbus` writes its arguments, the target of its stdin and the session field of
    // `/proc/$$/stat` to a `.tmp` file, then renames it, so the test never reads a half-written
    // file.
    s << "#!/bin/sh\n"
      << "{ echo \"$@\"; readlink /proc/$$/fd/0; cut -d' ' -f6 /proc/$$/stat; } > '" << out.string() << ".tmp'\n"
      << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
  }
  ::chmod((bin / "gdbus").c_str(), 0755);
  EnvVar b("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere"), d("DISPLAY", ":0");
  // The fake `bin` comes first in `PATH`, so it is found before any real `gdbus`.
  EnvVar path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
  ASSERT_TRUE(reveal_in_file_manager(root / "a b.txt"));
  // The helper runs detached, so the call returns before it writes; this waits up to 500 × 10 ms.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string args, stdin_target, sid;
  std::getline(in, args);
  std::getline(in, stdin_target);
  std::getline(in, sid);
  EXPECT_NE(args.find("org.freedesktop.FileManager1.ShowItems ['" + file_uri(root / "a b.txt") + "']"),
            std::string::npos)
      << args;
  EXPECT_EQ(stdin_target, "/dev/null");
  // The helper's session id must differ from this test process's session.
  EXPECT_NE(sid, std::to_string(::getsid(0))) << "a session of its own";
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace quor::files
