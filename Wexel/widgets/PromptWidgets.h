// The two concrete text prompts and the widgets that make them usable on
// their own. StringPromptFrame edits printable ASCII up to a length limit;
// IntegerPromptFrame edits a decimal number that typing cannot push beyond
// its range (a number on the small side of the range is left alone, so
// that typing can pass through it). The widgets put a prompt of a fixed
// width in an input box inside a FocusFrame.
#pragma once

#include <string>

#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/widgets/TextPrompts.h"

class ExactWidthFrame;

class StringPromptFrame : public BaseTextPromptFrame {
 public:
  // The initial text is kept whole, even beyond the limit.
  StringPromptFrame(const std::string& text, int length_limit, TextPromptView* view);

  // Cut to the limit.
  void SetText(const std::string& text);
  int GetLengthLimit() const { return length_limit_; }

  std::string GetType() const override;
  bool CanInsertCharacter(char ch, bool ignore_context) override;
  void ReformText() override;

 private:
  int length_limit_;
};

class IntegerPromptFrame : public BaseTextPromptFrame {
 public:
  IntegerPromptFrame(int value, int min, int max, TextPromptView* view);

  void SetValue(int value);
  // The text read as atoi reads it: 0 for an empty text, a lone '-' or
  // anything that does not start with a number. Not clamped to the range.
  int Get() const;
  int GetMin() const { return min_; }
  int GetMax() const { return max_; }

  std::string GetType() const override;
  bool CanInsertCharacter(char ch, bool ignore_context) override;
  // Drops leading zeros; a text beyond the range becomes its nearer end.
  void ReformText() override;

 private:
  int min_;
  int max_;
};

// Widths are fractions of the window width; kUseRequest takes what the
// parent offers.
class StringPromptWidget : public FocusFrame {
 public:
  StringPromptWidget(const std::string& text, int length_limit, float width,
                     TextPromptView* prompt_view, InputBoxView* box_view);

  StringPromptFrame* GetPrompt() const { return prompt_; }

  std::string GetType() const override;

 private:
  ExactWidthFrame* width_frame_;
  StringPromptFrame* prompt_;
};

class IntegerPromptWidget : public FocusFrame {
 public:
  IntegerPromptWidget(int value, int min, int max, float width, TextPromptView* prompt_view,
                      InputBoxView* box_view);

  IntegerPromptFrame* GetPrompt() const { return prompt_; }

  std::string GetType() const override;

 private:
  ExactWidthFrame* width_frame_;
  IntegerPromptFrame* prompt_;
};
