/*
 * Lays out tagged text as lines of TextFrame runs. RecomputeSize takes the text up to its first 0
 * byte, lets Wrap insert soft returns and hyphens when wrapping is on, lets SplitRuns cut each
 * line into runs of one style, and lets PlaceRuns add the runs as children and record their
 * offsets in layout_. SetPosition then moves every child by its recorded offset. Wrap and
 * SplitRuns both read the text through ParseNextChar, and each state it reads puts a renderer
 * reference into one shared list that RecomputeSize releases at the very end.
 */
#include "Wexel/text/FancyTextFrame.h"

#include <algorithm>
#include <cstdint>

#include "Wexel/Base.h"
#include "Wexel/Utils.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/TextFrame.h"

namespace {

const char kUnit[] = "Wexel/WexelFrameWidgets";

struct FlagTag {
  char letter;
  int flag;
};
// FlagOfTag returns 0 for any other letter, which the '/' tag treats as a syntax error.
const FlagTag kFlagTags[] = {{'B', kFontBold}, {'I', kFontItalic}, {'U', kFontUnderline}};

int FlagOfTag(char letter) {
  for (const FlagTag& tag : kFlagTags) {
    if (tag.letter == letter) return tag.flag;
  }
  return 0;
}

// The text's byte at i; the end (and anything past it) reads as 0.
char ByteAt(const std::string& text, int i) {
  // Because both scan predicates reject 0, a scan always stops at the end of the text.
  return i >= 0 && size_t(i) < text.size() ? text[i] : 0;
}

// Lowercase only: an uppercase digit ends the scan, so the count check in ParseColor fails or the
// digit is read as the next tag.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
// There is no sign or exponent, so a negative J or S value cannot be written.
bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The longest run of allowed bytes at *pos; *pos moves past it.
template <typename Allowed>
std::string ScanArgument(const std::string& text, int* pos, Allowed allowed) {
  // Returns an empty string, with *pos unchanged, when the first byte is not allowed.
  int start = *pos;
  while (allowed(ByteAt(text, *pos))) ++*pos;
  return text.substr(start, *pos - start);
}

int HexByte(const std::string& s, size_t at) {
  int value = 0;
  ToInt(s.substr(at, 2), &value, 16, true);
  return value;
}

bool ParseColor(const std::string& digits, Color* color) {
  // Six digits give r, g and b with alpha 1; eight digits also give alpha. For example, "ff8000"
  // gives 1, 128/255 (about 0.502), 0 and 1.
  if (digits.size() != 6 && digits.size() != 8) return false;
  float channels[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < digits.size() / 2; ++i) {
    channels[i] = static_cast<float>(HexByte(digits, i * 2) / 255.0);
  }
  *color = Color(channels[0], channels[1], channels[2], channels[3]);
  return true;
}

Font* ParseFont(const std::string& digits) {
  void* handle = nullptr;
  // Eight hex digits fill 32 bits. FromHandle returns null for a handle that is not live, so a
  // font that has been destroyed is a syntax error.
  if (digits.empty() || digits.size() > 8 || !ToPointer(digits, &handle)) return nullptr;
  return Font::FromHandle(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
}

}  // namespace

FancyTextFrame::FancyTextFrame(const std::string& text, const GuiTextStyle& style)
    : text_(text), horz_justify_(0.5f), base_style_(style), add_soft_returns_(true) {
  // AddRefStateRenderer dereferences style.font for every state, so a font is required.
  WX_ASSERT_AT(kUnit, 282, style.font != 0);
}

FancyTextFrame::FancyTextFrame(const std::string& text, bool add_soft_returns,
                               float horz_justify, const GuiTextStyle& style)
    : text_(text), horz_justify_(horz_justify), base_style_(style),
      add_soft_returns_(add_soft_returns) {
  WX_ASSERT_AT(kUnit, 289, style.font != 0);
}

FancyTextFrame::~FancyTextFrame() = default;

void FancyTextFrame::SetText(const std::string& text) {
  // Identical text keeps the current layout.
  if (text == text_) return;
  text_ = text;
  MarkSizeDirty();
}

std::string FancyTextFrame::GetType() const { return "FancyTextFrame"; }

// ---- The tag reader ----

FancyTextFrame::ParseState FancyTextFrame::InitParseState() const {
  // The renderer stays null until AddRefStateRenderer takes one.
  return ParseState{0, horz_justify_, base_style_, nullptr};
}

void FancyTextFrame::AddRefStateRenderer(ParseState* state, std::vector<ParseState>* list) {
  // Every call takes a new reference, even for a style already in the list, and the copy pushed
  // here is what ReleaseStateRenderers later releases once.
  state->renderer =
      state->style.font->AddRefRenderer(GetFontPixelHeight(state->style.size), state->style.flags);
  list->push_back(*state);
}

void FancyTextFrame::ReleaseStateRenderers(std::vector<ParseState>* list) {
  for (ParseState& state : *list) state.renderer->Release();
  // Clearing the list keeps a second call from releasing anything twice.
  list->clear();
}

int FancyTextFrame::ParseNextChar(const std::string& text, ParseState* state,
                                  std::vector<ParseState>* list, char* c) const {
  int& pos = state->pos;
  // A plain character takes no reference and keeps the renderer of the state before it.
  if (ByteAt(text, pos) != 1) {
    *c = ByteAt(text, pos++);
    return kPlainChar;
  }
  GuiTextStyle& style = state->style;
  // Blocks written back to back are read together. For example, "\1B\1\1S2\1x" turns bold on,
  // doubles the size and returns 'x' as kTaggedChar.
  while (ByteAt(text, pos) == 1) {
    ++pos;
    // Reaching the end of the text inside a block gives tag 0, which falls to default, so an
    // unclosed block is a syntax error.
    for (char tag = ByteAt(text, pos++); tag != 1; tag = ByteAt(text, pos++)) {
      switch (tag) {
        case 'B':
        case 'I':
        case 'U':
          style.flags |= FlagOfTag(tag);
          break;
        case '/': {
          int flag = FlagOfTag(ByteAt(text, pos++));
          if (!flag) return kSyntaxError;
          style.flags &= ~flag;
          break;
        }
        case 'C':
          // The argument runs to the first byte that is not a hex digit, and that byte is read as
          // the next tag.
          if (!ParseColor(ScanArgument(text, &pos, IsHexDigit), &style.color)) return kSyntaxError;
          break;
        case 'F': {
          Font* font = ParseFont(ScanArgument(text, &pos, IsHexDigit));
          if (!font) return kSyntaxError;
          style.font = font;
          break;
        }
        case 'J':
          // Justification lives in the state rather than in the style, so it does not split runs.
          if (!ToFloat(ScanArgument(text, &pos, IsNumberByte), &state->horz_justify)) {
            return kSyntaxError;
          }
          break;
        case 'S': {
          float factor = 0;
          if (!ToFloat(ScanArgument(text, &pos, IsNumberByte), &factor)) return kSyntaxError;
          // However large, the font draws it at the largest size it has.
          style.size = factor * base_style_.size;
          break;
        }
        default:
          return kSyntaxError;
      }
    }
  }
  *c = ByteAt(text, pos++);
  AddRefStateRenderer(state, list);
  return kTaggedChar;
}

// ---- Layout ----

bool FancyTextFrame::Wrap(const std::string& text, int rec_width,
                          std::vector<ParseState>* states, std::string* wrapped,
                          int* num_lines) const {
  ParseState s = InitParseState();
  for (bool done = false; !done;) {
    // Taking a renderer here gives s a renderer even when the line's first character is plain.
    AddRefStateRenderer(&s, states);
    int line_start = s.pos;
    int w = 0;
    // Where a break can go: before the last space, or where a hyphen still fits.
    ParseState space = s, hyphen = s;
    // Copies the raw bytes, tag blocks included, so SplitRuns can read the styles again.
    auto append_line = [&](int end, const char* ending) {
      wrapped->append(text, line_start, end - line_start);
      wrapped->append(ending);
      ++*num_lines;
    };
    for (;;) {
      ParseState n = s;
      char c = 0;
      // n looks ahead: s moves only when the character fits, so a break always falls before the
      // character that overflowed.
      if (ParseNextChar(text, &n, states, &c) == kSyntaxError) return false;
      if (c == 0 || c == '\n') {
        s = n;
        // At the end, pos is one past the 0 byte that was read, hence pos - 1; a hard '\n' is
        // copied with its line.
        append_line(c == 0 ? s.pos - 1 : s.pos, "");
        done = c == 0;
        break;
      }
      // The state before the space is kept, so a break there leaves the space out of both lines.
      if (c == ' ') space = s;
      if (w + s.renderer->GetCharWidth('-', false, true) <= rec_width) hyphen = s;
      // The fit test counts the glyph's right edge as if it were last, but only its advance is
      // added to w.
      if (w + n.renderer->GetCharWidth(c, w == 0, true) <= rec_width) {
        w += n.renderer->GetCharWidth(c, w == 0, false);
        s = n;
        continue;
      }
      // c does not fit: break the line.
      if (space.pos > line_start) {
        append_line(space.pos, "\n");
        s = space;
        while (ByteAt(text, s.pos) == ' ') ++s.pos;
        done = ByteAt(text, s.pos) == 0;
      } else if (hyphen.pos > line_start) {
        append_line(hyphen.pos, "-\n");
        s = hyphen;
      } else if (s.pos > line_start) {
        // With no break point, s stays put and c starts the next line.
        append_line(s.pos, "\n");
      } else {
        // Not even one character fits: it gets a line of its own, and no
        // empty line follows the last one.
        s = n;
        done = ByteAt(text, s.pos) == 0;
        append_line(s.pos, done ? "" : "\n");
      }
      break;
    }
  }
  return true;
}

bool FancyTextFrame::SplitRuns(const std::string& wrapped, int num_lines,
                               std::vector<ParseState>* states, Runs* runs,
                               std::vector<float>* justify) const {
  ParseState p = InitParseState();
  AddRefStateRenderer(&p, states);
  std::string run;
  // One run list and one justification for each line; an empty line keeps justification 0.
  runs->assign(num_lines, {});
  justify->assign(num_lines, 0.0f);
  for (int i = 0; i < num_lines; ++i) {
    bool is_first = true;
    for (;;) {
      // The characters of a run carry the style in effect before the tag
      // block that ends it.
      ParseState q = p;
      char c = 0;
      int result = ParseNextChar(wrapped, &p, states, &c);
      if (result == kSyntaxError) return false;
      bool ends_line = c == 0 || c == '\n';
      // A tagged character closes the current run in the old style q, so that character starts a
      // new run. An empty line still yields one empty TextFrame.
      if (ends_line || (result == kTaggedChar && !run.empty())) {
        (*runs)[i].push_back(new TextFrame(run, q.style));
        run.clear();
        if (ends_line) break;
      }
      // The state after the line's first character is used, so a J block at the start of a line
      // applies to that line.
      if (is_first) (*justify)[i] = p.horz_justify;
      is_first = false;
      run += c;
    }
  }
  return true;
}

void FancyTextFrame::PlaceRuns(const Runs& runs, const std::vector<float>& justify,
                               int rec_width, int rec_height) {
  size_t num_lines = runs.size();
  // The old layout and children go before the new runs are added.
  layout_.clear();
  ClearChildren();
  layout_.resize(num_lines);
  std::vector<std::vector<int>> run_width(num_lines);
  std::vector<int> line_width(num_lines, 0), line_ascent(num_lines, 0);
  int widest = 0;
  for (size_t i = 0; i < num_lines; ++i) {
    for (size_t j = 0; j < runs[i].size(); ++j) {
      TextFrame* frame = runs[i][j];
      layout_[i].push_back(ChildPlacement{AddChild(frame), 0, 0});
      frame->UpdateSize(rec_width, rec_height);
      const TextRenderer* r = frame->GetRenderer();
      // The first run is trimmed by its left bearing and the last run by its right edge.
      int w = r->GetTextWidth(frame->GetText(), j == 0, j + 1 == runs[i].size());
      run_width[i].push_back(w);
      line_width[i] += w;
      // Runs in a line share the baseline of the tallest ascent.
      line_ascent[i] = std::max(line_ascent[i], r->GetFont()->GetAscent(r->GetBitmap()));
    }
    widest = std::max(widest, line_width[i]);
  }

  int top = 0;
  for (size_t i = 0; i < num_lines; ++i) {
    // Saturated: a wild justification factor must not overflow the offset.
    float offset = float(widest - line_width[i]) * justify[i];
    int x = static_cast<int>(std::max(-1e9f, std::min(offset, 1e9f)));
    int next_top = top;
    for (size_t j = 0; j < runs[i].size(); ++j) {
      const TextRenderer* r = runs[i][j]->GetRenderer();
      ChildPlacement& place = layout_[i][j];
      // A run with a smaller ascent moves down by the difference, so that its baseline matches.
      place.dy = top + line_ascent[i] - r->GetFont()->GetAscent(r->GetBitmap());
      place.dx = x;
      x += run_width[i][j];
      // The next line starts below the lowest run bottom in this line.
      next_top = std::max(next_top, place.dy + runs[i][j]->GetHeight());
    }
    top = next_top;
  }
  width_ = widest;
  height_ = top;
}

void FancyTextFrame::RecomputeSize(int rec_width, int rec_height) {
  // Nothing after a 0 byte is text.
  const std::string text(text_.c_str());
  // Holds a reference to every style read until the new runs hold their own,
  // so a rebuild at the same window size reuses every renderer.
  std::vector<ParseState> states;
  std::string wrapped;
  int num_lines = 0;
  Runs runs;
  std::vector<float> justify;
  bool ok;
  if (add_soft_returns_) {
    ok = Wrap(text, rec_width, &states, &wrapped, &num_lines);
  } else {
    wrapped = text;
    // Without wrapping, the lines are the hard newlines: their count plus one.
    num_lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    ok = true;
  }
  ok = ok && SplitRuns(wrapped, num_lines, &states, &runs, &justify);
  if (ok) {
    PlaceRuns(runs, justify, rec_width, rec_height);
  } else {
    // These frames were never made children, so they are deleted here; the frame then falls back
    // to the base size with no runs.
    for (auto& line : runs) {
      for (TextFrame* frame : line) delete frame;
    }
    layout_.clear();
    ClearChildren();
    MultiParentFrame::RecomputeSize(rec_width, rec_height);
  }
  // Released last, after the new runs exist.
  ReleaseStateRenderers(&states);
}

void FancyTextFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2,
                                 int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (const auto& line : layout_) {
    for (const ChildPlacement& place : line) {
      // Offsets are added in long long and saturated, so a far position cannot overflow int.
      GetChild(place.child)->SetPosition(SaturateToInt(static_cast<long long>(x) + place.dx),
                                         SaturateToInt(static_cast<long long>(y) + place.dy),
                                         clip_x1, clip_y1, clip_x2, clip_y2);
    }
  }
}
