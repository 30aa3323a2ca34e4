// Multi-line styled text: one string whose in-band tag blocks switch bold,
// italic, underline, colour, font, size and line justification, laid out as
// lines of TextFrame runs, optionally wrapped to the requested width.
//
// The tag language: byte 1 opens a block and the next byte 1 closes it; tags
// are written back to back inside. A run of blocks applies to the character
// after it (or to the end of the text).
//   B I U        bold, italic, underline on;  /B /I /U  off
//   Crrggbb      colour, 6 or 8 lowercase hex digits (alpha last)
//   Fhandle      font: 1 to 8 lowercase hex digits of a live Font's handle
//   Jnumber      justification of the lines that start after it
//   Snumber      size as a multiple of the frame's base size
// Anything else in a block is a syntax error, and the frame shows nothing.
// The text ends at its first 0 byte.
#pragma once

#include <string>
#include <vector>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/WexelFrameBase.h"

class TextFrame;
class TextRenderer;

class FancyTextFrame : public MultiParentFrame {
 public:
  // A reading position with the style in effect there. Copies share the
  // renderer reference, which belongs to the state list entry that took it.
  struct ParseState {
    int pos;
    float horz_justify;
    GuiTextStyle style;
    TextRenderer* renderer;
  };

  // One run frame of a line, placed relative to this frame's top-left.
  struct ChildPlacement {
    ListId child;
    int dx, dy;
  };

  // Results of ParseNextChar.
  static constexpr int kPlainChar = 0;
  static constexpr int kTaggedChar = 1;
  static constexpr int kSyntaxError = 2;

  // Centred, wrapped to the requested width.
  FancyTextFrame(const std::string& text, const GuiTextStyle& style);
  FancyTextFrame(const std::string& text, bool add_soft_returns, float horz_justify,
                 const GuiTextStyle& style);
  ~FancyTextFrame() override;

  const std::string& GetText() const { return text_; }
  // Dirties the size only when the text changes.
  void SetText(const std::string& text);
  const std::vector<std::vector<ChildPlacement>>& GetLayout() const { return layout_; }

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

  // ---- The tag reader ----
  ParseState InitParseState() const;
  // Takes a renderer for the state's style and records it in the list.
  static void AddRefStateRenderer(ParseState* state, std::vector<ParseState>* list);
  static void ReleaseStateRenderers(std::vector<ParseState>* list);
  // Reads the tag blocks before the next character, then the character (0 at
  // the end of the text). On a syntax error the state is left half-changed.
  int ParseNextChar(const std::string& text, ParseState* state, std::vector<ParseState>* list,
                    char* c) const;

 private:
  using Runs = std::vector<std::vector<TextFrame*>>;

  // Step 1 of the layout: inserts soft returns (and hyphens) so that every
  // line fits rec_width where it can. False on a syntax error.
  bool Wrap(const std::string& text, int rec_width, std::vector<ParseState>* states,
            std::string* wrapped, int* num_lines) const;
  // Step 2: splits each line into runs of one style. False on a syntax error.
  bool SplitRuns(const std::string& wrapped, int num_lines, std::vector<ParseState>* states,
                 Runs* runs, std::vector<float>* justify) const;
  // Steps 3 and 4: the runs become children, measured and placed by line.
  void PlaceRuns(const Runs& runs, const std::vector<float>& justify, int rec_width,
                 int rec_height);

  std::string text_;
  float horz_justify_;
  GuiTextStyle base_style_;
  bool add_soft_returns_;
  std::vector<std::vector<ChildPlacement>> layout_;
};
