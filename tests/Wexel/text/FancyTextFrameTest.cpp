/*
 * Exercises FancyTextFrame, which reads text holding tags, each written between two byte-1 marks,
 * and lays it out as lines of style runs, each run a child TextFrame. The tag reader is tested
 * through ParseNextChar, which advances a ParseState and records states, with their renderers, in
 * a list. Layout is tested through UpdateSize: wrapping at spaces, hyphenating long words,
 * splitting lines into runs, per-line justification, a shared baseline, clamped positions and
 * dropping all children on bad text. Renderers taken while reading must all be released, checked
 * by the font outline's bitmap count returning to zero. The FontWindowTest fixture supplies font_
 * and Style().
 */
#include "Wexel/text/FancyTextFrame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Wexel/text/Font.h"
#include "Wexel/text/FontTestSupport.h"
#include "Wexel/text/TextFrame.h"

namespace {

using State = FancyTextFrame::ParseState;
// ParseNextChar's three results: a character read with no tag before it, one read after tags, and
// a syntax error.
constexpr int kPlain = FancyTextFrame::kPlainChar;
constexpr int kTagged = FancyTextFrame::kTaggedChar;
constexpr int kError = FancyTextFrame::kSyntaxError;

class FancyTextFrameTest : public FontWindowTest {
 protected:
  const TextFrame* Run(const FancyTextFrame& frame, size_t line, size_t run) const {
    // A layout entry names its child by index; the child is cast to TextFrame to read its text and
    // style.
    return static_cast<const TextFrame*>(frame.GetChild(frame.GetLayout()[line][run].child));
  }

  // The texts of each line's runs.
  std::vector<std::vector<std::string>> Runs(const FancyTextFrame& frame) const {
    std::vector<std::vector<std::string>> lines;
    for (size_t i = 0; i < frame.GetLayout().size(); ++i) {
      lines.emplace_back();
      for (size_t j = 0; j < frame.GetLayout()[i].size(); ++j) {
        lines.back().push_back(Run(frame, i, j)->GetText());
      }
    }
    return lines;
  }

  std::vector<std::string> Lines(const FancyTextFrame& frame) const {
    std::vector<std::string> lines;
    for (const auto& runs : Runs(frame)) {
      lines.emplace_back();
      for (const std::string& run : runs) lines.back() += run;
    }
    return lines;
  }

  // Trimmed width of text at 19 pixels.
  int Width(const std::string& text) {
    // 19 pixels is the default size 0.025 of the 768-pixel window height, which is 19.2; the
    // renderer's reference is released at once so no bitmap is left behind.
    TextRenderer* r = font_->AddRefRenderer(19, 0);
    int width = r->GetTextWidth(text, true, true);
    r->Release();
    return width;
  }
};

// ---- The tag reader ----

TEST_F(FancyTextFrameTest, ReadsTagsAndCharacters) {
  std::unique_ptr<Font> other(Font::Load(InputStream(kDejaVuSans)));
  // The F tag takes a font handle written in hexadecimal.
  std::string other_handle = Format("%x", other->GetHandle());
  struct Read {
    int result;
    char c;
  };
  struct Case {
    std::string text;
    std::vector<Read> reads;
    int flags = 0;
    Color color = kBlack;
    float size = 0.025f;
    float justify = 0.5f;
    Font* font = nullptr;  // null: the base font
  };
  // The colour tag's last two digits, 80, give alpha 128 of 255.
  const Color half_red(1, 0, 0, float(128 / 255.0));
  // Each case lists the reads in order and the style state expected after the last; letters in one
  // tag apply left to right, so "BI/B" ends italic only. S multiplies the base size, so S.5 gives
  // 0.0125, and "J." reads as 0. Six uppercase colour digits, seven or nine digits, a negative
  // size, an unknown or lowercase letter and an unclosed tag are all errors.
  const Case cases[] = {
      {"ab", {{kPlain, 'a'}, {kPlain, 'b'}, {kPlain, 0}}},
      {"\1B\1a", {{kTagged, 'a'}}, kFontBold},
      {"\1BI/B\1a", {{kTagged, 'a'}}, kFontItalic},
      {"\1B\1\1I\1a", {{kTagged, 'a'}}, kFontBold | kFontItalic},
      {"\1BIU/U\1a", {{kTagged, 'a'}}, kFontBold | kFontItalic},
      {"\1Cff000080\1x", {{kTagged, 'x'}}, 0, half_red},
      {"\1C00ff00\1x", {{kTagged, 'x'}}, 0, kGreen},
      {"\1S2\1x", {{kTagged, 'x'}}, 0, kBlack, 0.05f},
      {"\1S2\1x\1S1\1y", {{kTagged, 'x'}, {kTagged, 'y'}}, 0, kBlack, 0.025f},
      {"\1S.5\1x", {{kTagged, 'x'}}, 0, kBlack, 0.0125f},
      {"\1S20\1x", {{kTagged, 'x'}}, 0, kBlack, 0.5f},  // 384 pixels: half the window
      {"\1J1\1x", {{kTagged, 'x'}}, 0, kBlack, 0.025f, 1},
      {"\1J0.25\1x", {{kTagged, 'x'}}, 0, kBlack, 0.025f, 0.25f},
      {"\1J.\1x", {{kTagged, 'x'}}, 0, kBlack, 0.025f, 0},
      {"\1F" + other_handle + "\1x", {{kTagged, 'x'}}, 0, kBlack, 0.025f, 0.5f, other.get()},
      {"a\1U\1", {{kPlain, 'a'}, {kTagged, 0}}, kFontUnderline},
      {"\1\1x", {{kTagged, 'x'}}},
      // Syntax errors.
      {"\1CFF0000\1", {{kError, 0}}},
      {"\1C0000000\1", {{kError, 0}}},
      {"\1C000000000\1", {{kError, 0}}},
      {"\1C\1", {{kError, 0}}},
      {"\1J\1", {{kError, 0}}},
      {"\1J05\1", {{kError, 0}}},
      {"\1S1.2.3\1", {{kError, 0}}},
      {"\1S-1\1", {{kError, 0}}},
      {"\1X\1", {{kError, 0}}},
      {"\1b\1", {{kError, 0}}},
      {"\1/X\1", {{kError, 0}}},
      {"\1B", {{kError, 0}}},
      {"a\1B", {{kPlain, 'a'}, {kError, 0}}},
      {"\1F\1", {{kError, 0}}},
      {"\1F0\1", {{kError, 0}}},
      {"\1Fffffffff\1", {{kError, 0}}},
      {"\1F" + other_handle + "00000000\1", {{kError, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    FancyTextFrame frame(c.text, Style());
    std::vector<State> states;
    State state = frame.InitParseState();
    for (const Read& read : c.reads) {
      char ch = '?';
      // Each call applies the tags before one character to state and may push states onto the
      // list.
      int result = frame.ParseNextChar(c.text, &state, &states, &ch);
      ASSERT_EQ(result, read.result);
      if (result != kError) {
        EXPECT_EQ(ch, read.c);
      }
    }
    // After an error the style is left unchecked.
    if (c.reads.back().result != kError) {
      EXPECT_EQ(state.style.flags, c.flags);
      EXPECT_EQ(state.style.color, c.color);
      EXPECT_FLOAT_EQ(state.style.size, c.size);
      EXPECT_FLOAT_EQ(state.horz_justify, c.justify);
      EXPECT_EQ(state.style.font, c.font ? c.font : font_.get());
    }
    // A tagged read takes the renderer of its style, recorded in the list.
    bool tagged = c.reads.back().result == kTagged;
    if (tagged) {
      ASSERT_NE(state.renderer, nullptr);
      // The renderer's size is GetFontPixelHeight of the style size, and the same renderer is the
      // last one recorded in the list.
      EXPECT_EQ(state.renderer->GetSize(), GetFontPixelHeight(c.size));
      EXPECT_EQ(state.renderer->GetFlags(), c.flags);
      EXPECT_EQ(states.back().renderer, state.renderer);
    }
    // Releasing through the list must leave both fonts with no bitmaps, so each renderer taken was
    // recorded there.
    FancyTextFrame::ReleaseStateRenderers(&states);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 0);
    EXPECT_EQ(other->GetOutline()->GetNumBitmaps(), 0);
  }
}

// However large the S tag, the text is there: drawn at the largest size.
TEST_F(FancyTextFrameTest, ASizeBeyondTheLargestFontIsDrawnAtIt) {
  // The second argument turns wrapping off, as the wrap loop further down shows; S1000 gives size
  // 0.025 × 1000 = 25, while the renderer stops at kMaxFontPixelSize.
  FancyTextFrame frame("\1S1000\1big", false, 0.5f, Style());
  frame.UpdateSize(200, 500);
  ASSERT_EQ(Lines(frame), std::vector<std::string>{"big"});
  EXPECT_FLOAT_EQ(Run(frame, 0, 0)->GetStyle().size, 25);
  EXPECT_EQ(Run(frame, 0, 0)->GetRenderer()->GetSize(), kMaxFontPixelSize);
  EXPECT_GT(frame.GetHeight(), 0);
}

TEST_F(FancyTextFrameTest, ReadingStopsAtTheFirstZero) {
  std::string text("a\0b", 3);
  FancyTextFrame frame(text, Style());
  std::vector<State> states;
  State state = frame.InitParseState();
  char c = '?';
  // The second read stops at the zero byte with kPlain and c 0; 'b' is never reached.
  EXPECT_EQ(frame.ParseNextChar(text, &state, &states, &c), kPlain);
  EXPECT_EQ(frame.ParseNextChar(text, &state, &states, &c), kPlain);
  EXPECT_EQ(c, 0);
  // Past the end everything reads as the end.
  state.pos = 100;
  EXPECT_EQ(frame.ParseNextChar(text, &state, &states, &c), kPlain);
  EXPECT_EQ(c, 0);
}

// ---- Layout ----

TEST_F(FancyTextFrameTest, WrapsAtSpacesAndDropsThem) {
  // The width fits "hello w" but not "hello wo", so "hello world" must break at the space.
  int width = Width("hello w");
  ASSERT_LT(width, Width("hello wo"));
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"hello world", {"hello", "world"}},
      {"hi\nhello world", {"hi", "hello", "world"}},
      {"\1B\1hello world", {"hello", "world"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    FancyTextFrame frame(c.text, Style());
    frame.UpdateSize(width, 500);
    EXPECT_EQ(Lines(frame), c.lines);
  }
  // Spaces at a break are dropped together.
  FancyTextFrame spaces("hello    hi", Style());
  // All four spaces go at the break, not just one.
  spaces.UpdateSize(Width("hello"), 500);
  EXPECT_EQ(Lines(spaces), (std::vector<std::string>{"hello", "hi"}));
  // A break among the spaces at the end adds no empty line.
  FancyTextFrame trailing("hello world" + std::string(30, ' '), Style());
  trailing.UpdateSize(width, 500);
  std::vector<std::string> lines = Lines(trailing);
  ASSERT_EQ(lines.size(), 2u);
  // The spaces after the last word stay on its line rather than starting a new one.
  EXPECT_EQ(lines[1].substr(0, 6), "world ");
}

TEST_F(FancyTextFrameTest, HyphenatesWordsWiderThanTheLine) {
  int width = Width("abcd-");
  FancyTextFrame frame("abcdefghijklmnop", Style());
  // Exactly "abcd-" fits, so the first piece holds four letters and a hyphen; each line must fit
  // and the unhyphenated pieces rejoin to the word.
  frame.UpdateSize(width, 500);
  std::vector<std::string> lines = Lines(frame);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "abcd-");
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(Width(lines[i]), width) << lines[i];
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i].back(), '-');
      joined += lines[i].substr(0, lines[i].size() - 1);
    } else {
      joined += lines[i];
    }
  }
  EXPECT_EQ(joined, "abcdefghijklmnop");

  // Narrower than one character: one character a line, wider than asked.
  FancyTextFrame narrow("abc", Style());
  // A width of 1 still gets one character a line, making the frame wider than asked.
  narrow.UpdateSize(1, 500);
  EXPECT_EQ(Lines(narrow), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_GT(narrow.GetWidth(), 1);
}

TEST_F(FancyTextFrameTest, SplitsLinesIntoStyleRuns) {
  FancyTextFrame frame("a\1B\1bc\1/B\1d\n\1U\1x\n", false, 0.5f, Style());
  frame.UpdateSize(500, 500);
  // The final "\n" yields an empty third line, giving 3 + 1 + 1 = 5 children.
  EXPECT_EQ(Runs(frame), (std::vector<std::vector<std::string>>{{"a", "bc", "d"}, {"x"}, {""}}));
  EXPECT_EQ(Run(frame, 0, 0)->GetStyle().flags, 0);
  EXPECT_EQ(Run(frame, 0, 1)->GetStyle().flags, kFontBold);
  EXPECT_EQ(Run(frame, 0, 2)->GetStyle().flags, 0);
  // An empty last line keeps the style in effect at the end.
  EXPECT_EQ(Run(frame, 2, 0)->GetStyle().flags, kFontUnderline);
  EXPECT_EQ(frame.GetNumChildren(), 5);

  FancyTextFrame empty("", Style());
  empty.UpdateSize(500, 500);
  ASSERT_EQ(Runs(empty), (std::vector<std::vector<std::string>>{{""}}));
  const FontBitmap* bm = Run(empty, 0, 0)->GetRenderer()->GetBitmap();
  EXPECT_EQ(empty.GetWidth(), 0);
  // An empty frame is one empty line: width 0, height ascent plus descent plus 1.
  EXPECT_EQ(empty.GetHeight(), bm->GetAscent() + bm->GetDescent() + 1);
}

TEST_F(FancyTextFrameTest, JustifiesEachLineByItsFirstCharacter) {
  struct Case {
    std::string text;
    float second_justify;
  } cases[] = {
      {"WWWWWW\niii", 0.5f},
      {"WWWWWW\n\1J1\1iii", 1},
      {"WWWWWW\n\1J0\1iii", 0},
      {"WWWWWW\1J1\1\niii", 1},       // in effect when the line starts
      {"WWWWWW\ni\1J1\1ii", 0.5f},    // too late for this line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    FancyTextFrame frame(c.text, false, 0.5f, Style());
    frame.UpdateSize(1000, 500);
    int widest = Width("WWWWWW"), second = Width("iii");
    ASSERT_EQ(frame.GetWidth(), widest);
    EXPECT_EQ(frame.GetLayout()[0][0].dx, 0);
    // A line's offset is the spare width times its justification, truncated: half of widest minus
    // second for 0.5.
    EXPECT_EQ(frame.GetLayout()[1][0].dx, int(float(widest - second) * c.second_justify));
  }
}

TEST_F(FancyTextFrameTest, RunsOfALineShareOneBaseline) {
  FancyTextFrame frame("a\1S2\1b\1S1\1c\nd", false, 0, Style());
  frame.UpdateSize(1000, 500);
  ASSERT_EQ(Runs(frame), (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"d"}}));
  const FontBitmap* small = Run(frame, 0, 0)->GetRenderer()->GetBitmap();
  const FontBitmap* large = Run(frame, 0, 1)->GetRenderer()->GetBitmap();
  // S2 doubles the size: 0.05 of 768 is 38.4, so 38 pixels.
  ASSERT_EQ(Run(frame, 0, 1)->GetRenderer()->GetSize(), 38);
  const auto& line = frame.GetLayout()[0];
  int rise = large->GetAscent() - small->GetAscent();
  // Runs are lowered by the difference in ascent, so the tallest run's top is the line's top and
  // all share a baseline.
  EXPECT_EQ(line[0].dy, rise);
  EXPECT_EQ(line[1].dy, 0);
  EXPECT_EQ(line[2].dy, rise);
  EXPECT_EQ(line[0].dx, 0);
  EXPECT_EQ(line[1].dx, Run(frame, 0, 0)->GetRenderer()->GetTextWidth("a", true, false));
  int line_height = large->GetAscent() + std::max(large->GetDescent(), small->GetDescent()) + 1;
  // A line is as tall as its largest ascent plus its largest descent plus 1.
  EXPECT_EQ(frame.GetLayout()[1][0].dy, line_height);
  EXPECT_EQ(frame.GetHeight(), line_height + small->GetAscent() + small->GetDescent() + 1);

  // Children go to the frame's position plus their offsets, and the four clip values are passed
  // through unchanged.
  frame.SetPosition(10, 20, 1, 2, 300, 400);
  const TextFrame* c = Run(frame, 0, 2);
  EXPECT_EQ(c->GetX(), 10 + line[2].dx);
  EXPECT_EQ(c->GetY(), 20 + rise);
  EXPECT_EQ(c->GetClipX1(), 1);
  EXPECT_EQ(c->GetClipY2(), 400);
}

// Runs placed beyond the int range stop at its ends instead of wrapping.
TEST_F(FancyTextFrameTest, RunsNearTheIntLimitsStayThere) {
  FancyTextFrame frame("a\1S2\1b\1S1\1c\nd", false, 0, Style());
  frame.UpdateSize(1000, 500);
  const auto& line = frame.GetLayout()[0];
  ASSERT_GT(line[2].dx, 0);
  ASSERT_GT(line[0].dy, 0);
  frame.SetPosition(INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  // INT_MAX plus a positive offset must stay at INT_MAX, while INT_MIN plus one is exact.
  EXPECT_EQ(Run(frame, 0, 2)->GetX(), INT_MAX);
  EXPECT_EQ(Run(frame, 0, 0)->GetY(), INT_MAX);
  frame.SetPosition(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(Run(frame, 0, 0)->GetX(), INT_MIN);
  EXPECT_EQ(Run(frame, 0, 2)->GetX(), INT_MIN + line[2].dx);
  EXPECT_EQ(Run(frame, 1, 0)->GetY(), INT_MIN + frame.GetLayout()[1][0].dy);
}

TEST_F(FancyTextFrameTest, BadTextLeavesNoChildren) {
  const std::string bad[] = {
      "ok \1X\1",
      "unclosed \1B",
      std::string("ab\0\1X\1", 6) + "\n\1Z",  // nothing after the 0 is read
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(testing::PrintToString(text));
    for (bool wrap : {false, true}) {
      FancyTextFrame frame("fine", wrap, 0.5f, Style());
      frame.UpdateSize(200, 500);
      ASSERT_EQ(frame.GetNumChildren(), 1);
      frame.SetText(text);
      frame.UpdateSize(200, 500);
      // Only the third text has byte 0 at index 2, so only it reads cleanly as "ab"; each other
      // one drops every child and leaves width 0.
      bool parses = text[2] == 0;
      EXPECT_EQ(frame.GetNumChildren(), parses ? 1 : 0);
      EXPECT_EQ(frame.GetLayout().size(), parses ? 1u : 0u);
      if (parses) {
        EXPECT_EQ(Lines(frame), std::vector<std::string>{"ab"});
      } else {
        EXPECT_EQ(frame.GetWidth(), 0);
      }
    }
    // Rebuilding after bad text must release each renderer it took.
    EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 0);
  }
}

TEST_F(FancyTextFrameTest, RebuildingReusesRenderersAndReleasesThemAtTheEnd) {
  auto frame = std::make_unique<FancyTextFrame>("ab \1B\1cd\1/B\1 ef", Style());
  frame->UpdateSize(1000, 500);
  TextRenderer* plain = Run(*frame, 0, 0)->GetRenderer();
  const FontBitmap* atlas = plain->GetBitmap();
  // The runs "ab " and " ef" share the plain renderer, one reference each.
  EXPECT_EQ(plain->GetRefCount(), 2);  // the two plain runs
  frame->MarkSizeDirty();
  // Rebuilding after MarkSizeDirty reuses the same renderer and bitmap without adding references;
  // bold makes the second bitmap.
  frame->UpdateSize(1000, 500);
  EXPECT_EQ(Run(*frame, 0, 0)->GetRenderer(), plain);
  EXPECT_EQ(plain->GetBitmap(), atlas);
  EXPECT_EQ(plain->GetRefCount(), 2);
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 2);

  frame->SetText(frame->GetText());
  EXPECT_EQ(frame->GetNumChildren(), 3);
  frame.reset();
  // Destroying the frame releases every renderer, leaving no bitmaps.
  EXPECT_EQ(font_->GetOutline()->GetNumBitmaps(), 0);
}

TEST(FancyTextFrameDeathTest, RefusesAStyleWithoutAFont) {
  // The handler prints the fatal message to stderr, where EXPECT_DEATH matches it; both
  // constructors must fail on a style with a null font.
  SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s", m.c_str()); }, false);
  GuiTextStyle style(kBlack, 0.025f, nullptr);
  EXPECT_DEATH(FancyTextFrame("x", style), "line #282 of file Wexel/WexelFrameWidgets");
  EXPECT_DEATH(FancyTextFrame("x", true, 0, style), "line #289 of file Wexel/WexelFrameWidgets");
}

}  // namespace
