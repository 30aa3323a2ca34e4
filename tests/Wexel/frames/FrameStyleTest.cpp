/*
 * Checks that GuiTextStyle takes its missing values from gDefaultTextStyle. A namespace-scope
 * style must see the default even during static initialisation. Constructors copy the default as
 * it stands when they run, so later changes to the default do not reach styles already built.
 */
#include "Wexel/frames/FrameStyle.h"

#include <gtest/gtest.h>

namespace {

// A style made by another unit's static initialiser must already see the default.
const GuiTextStyle kStaticStyle;

TEST(GuiTextStyle, DefaultIsReadyBeforeDynamicInitialisation) {
  EXPECT_EQ(Color(0, 0, 0, 1), kStaticStyle.color);
  EXPECT_FLOAT_EQ(0.025f, kStaticStyle.size);
  EXPECT_EQ(nullptr, kStaticStyle.font);
  EXPECT_EQ(0, kStaticStyle.flags);
}

TEST(GuiTextStyle, MissingMembersComeFromTheDefaultAtConstruction) {
  // The global is saved here and restored before the checks, so other tests see the original
  // default.
  const GuiTextStyle saved = gDefaultTextStyle;
  Font* font = reinterpret_cast<Font*>(0x1000);
  GuiTextStyle before(kRed);
  gDefaultTextStyle.font = font;
  gDefaultTextStyle.flags = kFontUnderline;
  gDefaultTextStyle.size = 0.05f;

  GuiTextStyle red(kRed);
  GuiTextStyle sized(kBlue, 0.1f);
  // An explicit null font overrides the default's font, while the flags still come from the
  // default.
  GuiTextStyle own_font(kGreen, 0.2f, nullptr);
  gDefaultTextStyle = saved;

  EXPECT_EQ(nullptr, before.font);
  EXPECT_EQ(font, red.font);
  EXPECT_EQ(kFontUnderline, red.flags);
  EXPECT_FLOAT_EQ(0.05f, red.size);
  EXPECT_FLOAT_EQ(0.1f, sized.size);
  EXPECT_EQ(font, sized.font);
  EXPECT_EQ(nullptr, own_font.font);
  EXPECT_EQ(kFontUnderline, own_font.flags);
  EXPECT_EQ(kGreen, own_font.color);
}

}  // namespace
