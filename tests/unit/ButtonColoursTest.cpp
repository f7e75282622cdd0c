#include <gtest/gtest.h>

#include "Fakes.hpp"
#include "shell/ButtonColours.hpp"
#include "shell/WebShell.hpp"

using namespace velmora;
using ButtonColours::Colour;
using ButtonColours::Palette;
using ButtonColours::Scheme;

namespace {

constexpr Colour underPage{0xee, 0xf0, 0xf3};
constexpr Colour black{0, 0, 0}, white{255, 255, 255};

// What every palette must hold over the colour the buttons stand on.
void expectReadable(const Palette& p, Colour under) {
  EXPECT_GE(ButtonColours::contrast(p.glyph, under), ButtonColours::minimumContrast);
  for (const Colour disc : {p.rest, p.hover, p.pressed}) {
    EXPECT_EQ(disc.alpha, 255);
    EXPECT_GE(ButtonColours::contrast(p.glyph, disc), ButtonColours::minimumContrast);
  }
  // The disc shows at rest, and each state is told apart from the others.
  EXPECT_NE(p.rest, under);
  EXPECT_NE(p.hover, p.rest);
  EXPECT_NE(p.pressed, p.hover);
}

}  // namespace

TEST(ButtonColours, ContrastIsWcagFromRelativeLuminance) {
  struct Case {
    Colour a, b;
    double ratio;
  };
  const Case cases[] = {
      {black, white, 21.0},
      {white, white, 1.0},
      {{0x77, 0x77, 0x77}, white, 4.48},                // the grey usually quoted as just under 4.5:1
      {{0x76, 0x76, 0x76}, white, 4.54},                // and the one just over
      {{0xff, 0x00, 0x00}, white, 4.00},                // pure red
      {{0x00, 0x00, 0xff}, black, 2.44},                // pure blue is dark
      {{0x00, 0x80, 0x00}, white, 5.14},                // green, from its linear form
      {{0xee, 0xf0, 0xf3}, {0x18, 0x18, 0x1b}, 15.52},  // the fallback page's heading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ButtonColours::hex(c.a) + " on " + ButtonColours::hex(c.b));
    EXPECT_NEAR(ButtonColours::contrast(c.a, c.b), c.ratio, 0.01);
    EXPECT_DOUBLE_EQ(ButtonColours::contrast(c.a, c.b), ButtonColours::contrast(c.b, c.a));
  }
  EXPECT_DOUBLE_EQ(ButtonColours::luminance(white), 1.0);
  EXPECT_DOUBLE_EQ(ButtonColours::luminance(black), 0.0);
  // Below the knee of the sRGB curve the channel is linear: 10/255/12.92.
  EXPECT_NEAR(ButtonColours::luminance({10, 10, 10}), 10 / 255.0 / 12.92, 1e-9);
}

TEST(ButtonColours, OnlyTheReportedFormParses) {
  struct Case {
    const char* text;
    std::optional<Colour> colour;
  };
  const Case cases[] = {
      {"#c8d8e8ff", Colour{0xc8, 0xd8, 0xe8, 0xff}},
      {"#00000000", Colour{0, 0, 0, 0}},
      {"#C8D8E880", Colour{0xc8, 0xd8, 0xe8, 0x80}},
      {"#c8d8e8", std::nullopt},     // no alpha
      {"#c8d8e8ff0", std::nullopt},  // too long
      {"c8d8e8ff", std::nullopt},
      {"#c8d8e8fg", std::nullopt},
      {"#-1d8e8ff", std::nullopt},
      {"#c8 8e8ff", std::nullopt},
      {"rgb(1,2,3)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ButtonColours::parse(c.text), c.colour);
  }
  EXPECT_EQ(ButtonColours::parse(std::string_view("#c8d8e8\0f", 9)), std::nullopt);
}

TEST(ButtonColours, TranslucentBandsAreSeenOverThePage) {
  EXPECT_EQ(ButtonColours::over({0, 0, 0, 255}, white), black);
  EXPECT_EQ(ButtonColours::over({0, 0, 0, 0}, white), white);
  EXPECT_EQ(ButtonColours::over({0, 0, 0, 128}, white), (Colour{127, 127, 127}));
  EXPECT_EQ(ButtonColours::over({255, 0, 0, 51}, {0, 0, 255}), (Colour{51, 0, 204}));
}

TEST(ButtonColours, GlyphAndDiscsStandOutFromTheBandInEveryScheme) {
  struct Case {
    const char* name;
    std::optional<Colour> band;
    Scheme scheme;
    Colour under;  // what the buttons stand on
    Colour glyph;
  };
  const Colour lightBg = ButtonColours::background(Scheme::Light),
               darkBg = ButtonColours::background(Scheme::Dark);
  const Case cases[] = {
      {"light band, light desktop", Colour{0xc8, 0xd8, 0xe8}, Scheme::Light, {0xc8, 0xd8, 0xe8}, black},
      {"light band, dark desktop", Colour{0xc8, 0xd8, 0xe8}, Scheme::Dark, {0xc8, 0xd8, 0xe8}, black},
      {"dark band, light desktop", Colour{0x1e, 0x29, 0x3b}, Scheme::Light, {0x1e, 0x29, 0x3b}, white},
      {"dark band, dark desktop", Colour{0x1e, 0x29, 0x3b}, Scheme::Dark, {0x1e, 0x29, 0x3b}, white},
      {"white band", white, Scheme::Dark, white, black},
      {"black band", black, Scheme::Light, black, white},
      // Where black and white stand out about alike, a disc tinted towards the glyph would take
      // the glyph under the minimum.
      {"middle grey", Colour{0x76, 0x76, 0x76}, Scheme::Light, {0x76, 0x76, 0x76}, black},
      {"a grey a shade darker", Colour{0x73, 0x73, 0x73}, Scheme::Dark, {0x73, 0x73, 0x73}, white},
      {"saturated red", Colour{0xff, 0x00, 0x00}, Scheme::Light, {0xff, 0x00, 0x00}, black},
      {"saturated blue", Colour{0x00, 0x00, 0xff}, Scheme::Light, {0x00, 0x00, 0xff}, white},
      {"half-transparent black over the page",
       Colour{0, 0, 0, 128},
       Scheme::Light,
       {0x77, 0x78, 0x79},
       black},
      {"transparent band: the page below", Colour{0, 0, 0, 0}, Scheme::Dark, underPage, black},
      {"no band, light desktop", std::nullopt, Scheme::Light, lightBg, black},
      {"no band, dark desktop", std::nullopt, Scheme::Dark, darkBg, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Palette p = ButtonColours::choose(c.band, c.scheme, underPage);
    EXPECT_EQ(p.glyph, c.glyph);
    expectReadable(p, c.under);
  }
}

TEST(ButtonColours, EveryOpaqueBandKeepsTheMinimum) {
  // A grid through the whole sRGB cube: a rule that holds only for the tabled bands fails here.
  for (int r = 0; r <= 255; r += 15)
    for (int g = 0; g <= 255; g += 15)
      for (int b = 0; b <= 255; b += 15) {
        const Colour band{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
        SCOPED_TRACE(ButtonColours::hex(band));
        expectReadable(ButtonColours::choose(band, Scheme::Light, underPage), band);
        if (::testing::Test::HasFailure()) return;
      }
}

TEST(ButtonColours, StyleSheetGivesEachStateItsColours) {
  const Palette p{black, {1, 2, 3}, {0xaa, 0xbb, 0xcc}, {0xfe, 0xdc, 0xba}};
  EXPECT_EQ(ButtonColours::css(p),
            "button.velmora-light { color: #000000; background-color: #010203; }\n"
            "button.velmora-light:hover { background-color: #aabbcc; }\n"
            "button.velmora-light:active { background-color: #fedcba; }\n");
}

TEST(ButtonColours, FallbackPageFollowsTheSchemeWithTheButtonsOnIt) {
  // The page's dark background is the one the buttons are chosen for while it shows.
  const std::string page = WebShell::fallbackPage(platform::linuxValues);
  EXPECT_NE(page.find("@media(prefers-color-scheme:dark){html,body{background:" +
                      ButtonColours::hex(ButtonColours::background(Scheme::Dark))),
            std::string::npos);
  EXPECT_NE(page.find(std::string("background:") + Identity::backgroundCss), std::string::npos);
  EXPECT_EQ(ButtonColours::hex(ButtonColours::background(Scheme::Light)), "#eef0f3");
}
