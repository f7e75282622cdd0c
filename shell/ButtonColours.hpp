#pragma once
// The window buttons' colours, chosen from the colour under them: the page's
// band as its title bar script reports it, or the shell's own background
// where no report counts (the fallback page, before the first report). The
// buttons are drawn over the page, so the desktop theme alone cannot keep
// them readable. Contrast is WCAG 2.1's, from relative luminance.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::ButtonColours {

struct Colour {
  std::uint8_t red, green, blue, alpha = 255;
  bool operator==(const Colour&) const = default;
};

// "#rrggbbaa" (either case), the one form the title bar script reports in;
// nothing for any other text.
std::optional<Colour> parse(std::string_view text);
// `top` over the opaque `under`, as the engine blends them (in sRGB values).
Colour over(Colour top, Colour under);
// WCAG 2.1 relative luminance of an opaque colour, 0 to 1.
double luminance(Colour c);
// WCAG 2.1 contrast ratio of two opaque colours, 1 to 21.
double contrast(Colour a, Colour b);

enum class Scheme { Light, Dark };
// "#rrggbb", its alpha left out.
std::string hex(Colour c);

// The shell's own background in the scheme: the fallback page's, and what a
// page that has not reported is taken to show.
Colour background(Scheme scheme);

// Non-text contrast (WCAG 2.1, 1.4.11) every button keeps against the band
// and against its own disc, in every state.
inline constexpr double minimumContrast = 3.0;

struct Palette {
  Colour glyph;
  Colour rest, hover, pressed;  // the disc, opaque
  bool operator==(const Palette&) const = default;
};

// The glyph and disc colours over `band`; with no band, over the scheme's
// own background. A translucent band is seen over `underPage`, the colour
// the engine paints below the page.
Palette choose(const std::optional<Colour>& band, Scheme scheme, Colour underPage);

// The style sheet that gives the buttons (class velmora-light) the palette.
std::string css(const Palette& palette);

}  // namespace velmora::ButtonColours
