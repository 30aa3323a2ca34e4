// Widgets that show text: the widget fixture's headless window with the
// default views carrying the reference font, and key events handed to a
// frame directly (the key states they read still come from the input).
#pragma once

#include <memory>

#include "Wexel/frames/FrameStyle.h"
#include "Wexel/platform/InputStream.h"
#include "Wexel/text/Font.h"
#include "Wexel/text/FontTestSupport.h"
#include "Wexel/widgets/WidgetFixture.h"

class TextWidgetTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    font_.reset(Font::Load(InputStream(kDejaVuSans)));
    ASSERT_NE(font_, nullptr);
    InitDefaultFrameStyle(font_.get());
  }
  // The window's frames and the views go before the font they use.
  void TearDown() override {
    WidgetTest::TearDown();
    font_.reset();
  }

  static bool Send(WexelFrame* frame, InputKey key, KeyEvent::Type type = KeyEvent::Press) {
    return frame->OnKeyEvent(KeyEvent{{key}, type, 0}, false);
  }
  // Presses of keys typing each character of text; upper case and the
  // shifted signs are not among them.
  static void TypeDirect(WexelFrame* frame, const std::string& text) {
    for (char c : text) Send(frame, InputKey(c));
  }

  std::unique_ptr<Font> font_;
};
