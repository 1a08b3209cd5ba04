// The exact control sequences this program writes to the terminal, in one place so the
// start, exit, select-mode, editor and crash paths cannot drift apart.
//
// Mouse capture asks for button, drag and any-motion tracking with the urxvt (1015) and
// SGR (1006) encodings; "off" undoes them in the reverse order. The keyboard-enhancement
// push asks for flags 5: disambiguate escape codes (1) and report alternate keys (4).
#pragma once

#include <string_view>

namespace quor::term::seq {

inline constexpr std::string_view kEnterAltScreen = "\033[?1049h";
inline constexpr std::string_view kLeaveAltScreen = "\033[?1049l";
inline constexpr std::string_view kMouseCaptureOn = "\033[?1000h\033[?1002h\033[?1003h\033[?1015h\033[?1006h";
inline constexpr std::string_view kMouseCaptureOff = "\033[?1006l\033[?1015l\033[?1003l\033[?1002l\033[?1000l";
inline constexpr std::string_view kBracketedPasteOn = "\033[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\033[?2004l";
inline constexpr std::string_view kKeyboardEnhancementPush = "\033[>5u";
inline constexpr std::string_view kKeyboardEnhancementPop = "\033[<1u";
inline constexpr std::string_view kShowCursor = "\033[?25h";
inline constexpr std::string_view kHideCursor = "\033[?25l";
// Erase the whole screen and home the cursor.
inline constexpr std::string_view kClearScreen = "\033[2J\033[H";
// Background-colour query (OSC 11, ST-terminated) and the primary device attributes
// request that every terminal answers, used as a sentinel after it.
inline constexpr std::string_view kQueryBackground = "\033]11;?\033\\";
inline constexpr std::string_view kQueryDeviceAttributes = "\033[c";
// Bracketed paste markers as they arrive on input.
inline constexpr std::string_view kPasteStart = "\033[200~";
inline constexpr std::string_view kPasteEnd = "\033[201~";

}  // namespace quor::term::seq
