// libFuzzer entry point for the preferences file parser (core/prefs.cpp): a text file under
// $HOME that other programs, other versions and hands edit.
//
// Whatever the text, every entry parse gives back has a key without "=" or a line break and
// both sides trimmed; writing the entries out and reading them again gives exactly the
// entries that can be stored (and only those are written); a key stored once reads back the
// same after a second round.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/prefs.h"
#include "core/whitespace.h"

using namespace quor;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const prefs::Map entries = prefs::parse(text);
  prefs::Map storable;
  for (const auto& [key, value] : entries) {
    check(key.find('=') == std::string::npos && key.find('\n') == std::string::npos);
    check(whitespace::trim(key) == key && whitespace::trim(value) == value);
    if (prefs::storable(key, value)) storable.emplace(key, value);
  }
  const std::string written = prefs::serialize(entries);
  check(prefs::parse(written) == storable);
  check(prefs::serialize(storable) == written);
  return 0;
}
