#include "shell/ButtonColours.hpp"

#include "app/Identity.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace velmora::ButtonColours {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double linear(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t mixChannel(std::uint8_t from, std::uint8_t to, double amount) {
  return std::uint8_t(std::lround(from + (to - from) * amount));
}

Colour mix(Colour from, Colour to, double amount) {
  return {mixChannel(from.red, to.red, amount), mixChannel(from.green, to.green, amount),
          mixChannel(from.blue, to.blue, amount), 255};
}

constexpr Colour black{0, 0, 0}, white{255, 255, 255};
// Above the minimum: the glyph is antialiased, and its strongest pixel is not quite its colour.
constexpr double discMargin = 0.5;

// The disc of one state: tinted towards the glyph as far as `amount`, or, where
// that would take the glyph under the minimum (a band of middle grey), as far
// away from it.
Colour disc(Colour under, Colour glyph, double amount) {
  const Colour towards = mix(under, glyph, amount);
  if (contrast(glyph, towards) >= minimumContrast + discMargin) return towards;
  return mix(under, glyph == black ? white : black, amount);
}

}  // namespace

std::string hex(Colour c) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02x%02x%02x", c.red, c.green, c.blue);
  return text.data();
}

std::optional<Colour> parse(std::string_view text) {
  if (text.size() != 9 || text[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 4> channels{};
  for (size_t i = 0; i < channels.size(); ++i) {
    const int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = std::uint8_t(high * 16 + low);
  }
  return Colour{channels[0], channels[1], channels[2], channels[3]};
}

Colour over(Colour top, Colour under) {
  return mix(under, Colour{top.red, top.green, top.blue}, top.alpha / 255.0);
}

double luminance(Colour c) {
  return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast(Colour a, Colour b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour background(Scheme scheme) {
  constexpr unsigned light = Identity::background;
  if (scheme == Scheme::Dark) return {0x1e, 0x1f, 0x23};
  return {std::uint8_t(light >> 16), std::uint8_t(light >> 8), std::uint8_t(light)};
}

Palette choose(const std::optional<Colour>& band, Scheme scheme, Colour underPage) {
  const Colour under =
      band ? over(*band, Colour{underPage.red, underPage.green, underPage.blue}) : background(scheme);
  // Black or white, whichever stands out more: one of them always keeps 4.5:1 or more.
  const Colour glyph = contrast(black, under) >= contrast(white, under) ? black : white;
  return {glyph, disc(under, glyph, 0.10), disc(under, glyph, 0.18), disc(under, glyph, 0.30)};
}

std::string css(const Palette& p) {
  return "button.velmora-light { color: " + hex(p.glyph) + "; background-color: " + hex(p.rest) +
         "; }\n"
         "button.velmora-light:hover { background-color: " +
         hex(p.hover) +
         "; }\n"
         "button.velmora-light:active { background-color: " +
         hex(p.pressed) + "; }\n";
}

}  // namespace velmora::ButtonColours
