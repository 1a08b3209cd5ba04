// Is the terminal's background light? Asked once at start-up, before raw mode, to choose
// between the dark and light palettes.
//
// The query is OSC 11 ("what is colour 11, the background?") followed by a primary device
// attributes request. Every terminal answers the second, and answers in order, so the
// device attributes reply marks the end of anything the terminal is going to say: a
// terminal that ignores OSC 11 costs one round trip instead of the whole timeout, and no
// reply byte is left behind to be read as a key.
//
//   -> ESC ] 11 ; ? ESC \   ESC [ c
//   <- ESC ] 11 ; rgb:1e1e/1e1e/2828 ESC \   ESC [ ? 62 ; 22 c
//
// Light means relative luminance (sRGB channels linearised, 0.2126 R + 0.7152 G +
// 0.0722 B) above 0.5.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quor::term {

struct Rgb01 {
  double r = 0, g = 0, b = 0;  // each in [0, 1]
};

// Finds an OSC 11 reply in `bytes` and reads its "rgb:R/G/B" (or "rgba:R/G/B/A") colour,
// 1 to 4 hexadecimal digits per channel.
std::optional<Rgb01> parse_background_reply(std::string_view bytes);
double relative_luminance(const Rgb01& c);
// Light (true) or dark (false) from a reply; nullopt when there is no usable reply.
std::optional<bool> background_is_light(std::string_view reply);

// Asks the terminal on standard input/output. nullopt when either is not a terminal, on
// any error, or when no answer came within `timeout`. Leaves the terminal modes as found.
std::optional<bool> query_background_is_light(std::chrono::milliseconds timeout);

// COLORFGBG, which some terminals (rxvt-unicode among them) set to "fg;bg" or, with a
// background picture, "fg;pixmap;bg", in the 16-colour numbering: its last field 7 or 15
// (light grey, white) means a light background, 0 to 6 or 8 a dark one. nullopt when the
// variable is unset or empty or its last field is anything else ("default", a bright colour).
std::optional<bool> colorfgbg_is_light(const char* value);

// What is known of the terminal's background. Unknown is common: terminals that do not answer
// the query, or answer too late, and COLORFGBG dropped by ssh or sudo. Light terminals are
// among them, so nothing may then be drawn on the assumption that the background is dark.
enum class Background { Dark, Light, Unknown };
// The terminal's answer to the query when it gave one (it says exactly what the background
// is), else COLORFGBG, else unknown.
Background choose_background(std::optional<bool> answer, const char* colorfgbg);

// Whether `bytes` holds a complete primary device attributes reply (ESC [ ? ... c).
bool contains_device_attributes_reply(std::string_view bytes);

}  // namespace quor::term
