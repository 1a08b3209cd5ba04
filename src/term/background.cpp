/*
 * Turns the terminal's OSC 11 reply into a light or dark verdict by computing the relative
 * luminance of the colour. It falls back to COLORFGBG when there is no reply, and it recognises
 * the device attributes reply that ends the exchange.
 */
#include <cmath>

#include "term/background.h"

namespace quor::term {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One channel of 1..4 hex digits at s[i], scaled to [0, 1]; advances i.
std::optional<double> channel(std::string_view s, std::size_t& i) {
  unsigned value = 0;
  int digits = 0;
  while (i < s.size() && hex_value(s[i]) >= 0) {
    if (++digits > 4) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(hex_value(s[i]));
    ++i;
  }
  if (digits == 0) return std::nullopt;
  // The scale depends on the digit count. "1e1e" gives 7710 / 65535, about 0.118, while "f" gives
  // 15 / 15, which is 1. The four-digit cap keeps the value within 16 bits.
  const double max = std::pow(16.0, digits) - 1.0;
  return value / max;
}

// This is the sRGB transfer curve: a linear segment up to 0.04045 and a 2.4 power above it.
double linearise(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

std::optional<Rgb01> parse_background_reply(std::string_view bytes) {
  // The reply may follow other bytes; the body starts just after the five bytes of ESC ] 1 1 ;.
  const std::size_t osc = bytes.find("\033]11;");
  if (osc == std::string_view::npos) return std::nullopt;
  std::string_view body = bytes.substr(osc + 5);
  std::size_t i;
  if (body.substr(0, 4) == "rgb:") {
    i = 4;
  } else if (body.substr(0, 5) == "rgba:") {
    i = 5;
  } else {
    return std::nullopt;
  }
  Rgb01 c;
  double* out[] = {&c.r, &c.g, &c.b};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      // The second and third channels must each be preceded by '/'.
      if (i >= body.size() || body[i] != '/') return std::nullopt;
      ++i;
    }
    auto v = channel(body, i);
    if (!v) return std::nullopt;
    *out[k] = *v;
  }
  // The reply must be terminated (BEL or ST, or an alpha channel before them); a reply cut
  // short could be missing digits.
  if (i >= body.size()) return std::nullopt;
  const char t = body[i];
  if (t != '\a' && t != '\033' && t != '/') return std::nullopt;
  return c;
}

double relative_luminance(const Rgb01& c) {
  return 0.2126 * linearise(c.r) + 0.7152 * linearise(c.g) + 0.0722 * linearise(c.b);
}

std::optional<bool> background_is_light(std::string_view reply) {
  auto c = parse_background_reply(reply);
  if (!c) return std::nullopt;
  return relative_luminance(*c) > 0.5;
}

std::optional<bool> colorfgbg_is_light(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::string_view v(value);
  // Only the last field is read: "0;15" and "0;default;15" both yield "15", which means light.
  const std::size_t semi = v.rfind(';');
  const std::string_view bg = semi == std::string_view::npos ? v : v.substr(semi + 1);
  if (bg == "7" || bg == "15") return true;
  // Any single digit from 0 to 8 other than 7 means dark; "9", "10" and longer values give
  // nullopt.
  if (bg.size() == 1 && bg[0] >= '0' && bg[0] <= '8') return false;
  return std::nullopt;
}

Background choose_background(std::optional<bool> answer, const char* colorfgbg) {
  // A terminal answer, even false, wins over COLORFGBG.
  if (!answer) answer = colorfgbg_is_light(colorfgbg);
  if (!answer) return Background::Unknown;
  return *answer ? Background::Light : Background::Dark;
}

bool contains_device_attributes_reply(std::string_view bytes) {
  // Each "ESC [ ?" must be followed by digits or ';' and then 'c'. "ESC [ ? 62 ; 22 c" counts,
  // while a reply cut off at "ESC [ ? 62" does not. Searching again from at + 1 tries every
  // occurrence.
  for (std::size_t at = bytes.find("\033[?"); at != std::string_view::npos; at = bytes.find("\033[?", at + 1)) {
    std::size_t i = at + 3;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i < bytes.size() && bytes[i] == 'c') return true;
  }
  return false;
}

}  // namespace quor::term
