// Names and paths from outside, quoted for a message that may be printed where nothing cleans
// it afterwards (standard error, an error text carried into a toast). Whatever would act on a
// terminal or on the text around it rather than show as itself is written as an escape:
//
//   quoted("a \"b\"\n\x1b[2J\u202Ecod.exe")  ->  "a \"b\"\n\u{1b}[2J\u{202e}cod.exe"  (with quotes)
//
// What counts as unsafe: C0 controls, DEL, C1 controls (U+0080-U+009F), format characters
// (Unicode Cf: bidirectional controls, zero-width characters, the byte order mark, ...) and
// the line and paragraph separators. Invalid UTF-8 is replaced by U+FFFD first, so no stray
// byte can be taken for an 8-bit control either.
#pragma once

#include <string>
#include <string_view>

namespace quor::quote {

bool is_unsafe(char32_t c);

// `text` in double quotes: backslash before quotes and backslashes, \n \r \t \0 by name,
// every other unsafe character as \u{hex}.
std::string quoted(std::string_view text);
// The same escapes without the quotes, for a message that is text of its own (an exception's
// words): quotes and backslashes stay as they are.
std::string escaped(std::string_view text);

}  // namespace quor::quote
