// The system clipboard, reached through the terminal: an OSC 52 sequence carrying the text
// in base64 goes out through the same Output as the frames, so it can never land in the
// middle of a frame's escape sequences.
//
//   ESC ] 5 2 ; c ; <base64 of the UTF-8 bytes> BEL        "abc" -> "\e]52;c;YWJj\a"
//
// Terminals cap what they accept (some silently drop long sequences, some cut them), and a
// huge sequence would stall the frame behind it, so texts beyond kClipboardMaxBytes are
// refused with an error the caller can show instead of being sent. Whether the terminal
// honoured the sequence cannot be known.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "term/output.h"

namespace quor::term {

// Text longer than this (in bytes) is not sent.
inline constexpr std::size_t kClipboardMaxBytes = 256 * 1024;

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

// The whole OSC 52 sequence for `text`.
std::string osc52_sequence(std::string_view text);

// Writes the sequence and flushes. Errors: the text is too large (nothing is written), or the
// output's write or flush error.
Result<void> copy_to_clipboard(Output& out, std::string_view text);

}  // namespace quor::term
