// Writing the manual page: plain UTF-8 text made safe for roff, the key list, and the
// template filled in. Pure text in, text out, so the escaping is tested on its own.
//
//   escape("↑ / k")          -> "\(ua / k"
//   escape(".hidden \\ -x")  -> "\&.hidden \e \-x"
//   key_list({{"q", "Quit"}}) -> ".TP\n\fBq\fR\nQuit\n"
//
// Characters that have a groff glyph name are written by that name, so the page renders
// both in a UTF-8 locale (as the glyph) and in the C locale (as groff's ASCII stand-in)
// without a warning. Other non-ASCII characters become \[uXXXX]: right on a UTF-8
// terminal, a warning in the C locale, which the rendering test catches.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::roff {

// `text` as one or more words of a roff text line: backslashes as \e, a hyphen that starts
// a word or follows another as \- (an option, kept a plain minus for copying), a leading
// period or apostrophe guarded by \&, line breaks as spaces, named glyphs as above.
std::string escape(std::string_view text);

struct KeyRow {
  std::string keys;         // "↑ / k / Ctrl+P"
  std::string description;  // "Navigate up / scroll up"
};
// One tagged paragraph per row: the keys in bold as the tag, the description below.
std::string key_list(std::span<const KeyRow> rows);

// Every "@NAME@" (capital letters and underscores) in `page` replaced by values.at("NAME"),
// inserted as it is; other at signs stay. nullopt when the page names a value that is not
// given (a typo in the template must fail the build).
std::optional<std::string> fill(std::string_view page, const std::map<std::string, std::string>& values);

}  // namespace quor::roff
