// The gallery's second page driven from outside: typing into its prompts,
// moving through its menu by keys, mouse and typed prefix, editing the
// menu's items, and answering each kind of modal dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_gallery/GalleryDriver.h"

namespace {

class GalleryPageTwoTest : public GalleryTest {
 protected:
  std::vector<std::string> Arguments() const override { return {"--page=widgets-two"}; }

  // Item i's cell where the menu is now scrolled.
  GalleryRect ItemRect(int i) const {
    const GalleryRect grid = gallery_.RectOf("menu.grid");
    GalleryRect r;
    std::istringstream(gallery_.Value("menu.cell")) >> r.width >> r.height;
    r.x = grid.x;
    r.y = grid.y + i * r.height;
    return r;
  }
  bool Select(int i) { return Click(ItemRect(i)) && gallery_.WaitForValue("menu.selection", std::to_string(i)); }
};

TEST_F(GalleryPageTwoTest, TypedTextReachesThePrompts) {
  // A click puts the cursor where it lands.
  ASSERT_TRUE(Click(gallery_.RectOf("string.rect")));
  ASSERT_TRUE(gallery_.WaitForValue("focus", "string"));
  ASSERT_TRUE(Type("End"));
  ASSERT_TRUE(TypeText(" World!"));
  EXPECT_TRUE(gallery_.WaitForValue("string.text", "Hello World!"));
  ASSERT_TRUE(Type("BackSpace"));
  ASSERT_TRUE(Type("Home"));
  ASSERT_TRUE(Type("Delete"));
  EXPECT_TRUE(gallery_.WaitForValue("string.text", "ello World")) << gallery_.Value("string.text");

  // The integer prompt keeps typing inside -50 to 500.
  ASSERT_TRUE(Click(gallery_.RectOf("integer.rect")));
  ASSERT_TRUE(gallery_.WaitForValue("focus", "integer"));
  ASSERT_TRUE(Type("End"));
  ASSERT_TRUE(Type("BackSpace"));
  ASSERT_TRUE(Type("BackSpace"));
  ASSERT_TRUE(gallery_.WaitForValue("integer.text", ""));
  ASSERT_TRUE(TypeText("999"));
  EXPECT_TRUE(gallery_.WaitForValue("integer.text", "500"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Type("BackSpace"));
  ASSERT_TRUE(TypeText("-99"));
  EXPECT_TRUE(gallery_.WaitForValue("integer.value", "-50"));
}

TEST_F(GalleryPageTwoTest, MenuMovesByMouseKeysAndTypedPrefix) {
  // The click that gives the menu the focus selects.
  ASSERT_TRUE(Select(2));
  EXPECT_EQ(gallery_.Value("focus"), "menu");
  EXPECT_EQ(gallery_.Value("menu.confirmed"), "0");
  ASSERT_TRUE(Type("Down"));
  ASSERT_TRUE(Type("Down"));
  EXPECT_TRUE(gallery_.WaitForValue("menu.selection", "4"));
  ASSERT_TRUE(Type("Up"));
  EXPECT_TRUE(gallery_.WaitForValue("menu.selection", "3"));

  // "Sa" passes Sierra for Saffron, far below the visible part: the menu
  // scrolls to it.
  const int top = gallery_.RectOf("menu.grid").y;
  ASSERT_TRUE(TypeText("Sa"));
  EXPECT_TRUE(gallery_.WaitForValue("menu.selection", "28"));
  EXPECT_TRUE(gallery_.WaitFor([&] { return gallery_.RectOf("menu.grid").y < top; }));
  ASSERT_TRUE(Type("Prior"));
  EXPECT_TRUE(gallery_.WaitFor([&] { return gallery_.Int("menu.selection") < 28; }));
}

TEST_F(GalleryPageTwoTest, MenuItemsAreConfirmedAndEdited) {
  ASSERT_TRUE(Select(3));  // Delta, an option
  ASSERT_TRUE(Type("Return"));
  EXPECT_TRUE(gallery_.WaitForValue("item.Delta", "Medium"));
  EXPECT_EQ(gallery_.Value("menu.confirmed"), "0");
  // A second click on the selected item confirms it too.
  ASSERT_TRUE(Click(ItemRect(3)));
  EXPECT_TRUE(gallery_.WaitForValue("item.Delta", "High"));

  ASSERT_TRUE(Type("Up"));  // Charlie, a number
  ASSERT_TRUE(Type("Return"));
  ASSERT_TRUE(gallery_.WaitForValue("menu.confirmed", "1"));
  ASSERT_TRUE(Type("BackSpace"));
  ASSERT_TRUE(Type("BackSpace"));
  ASSERT_TRUE(TypeText("77"));
  ASSERT_TRUE(Type("Return"));
  EXPECT_TRUE(gallery_.WaitForValue("item.Charlie", "77"));

  ASSERT_TRUE(Type("Up"));  // Bravo, a text
  ASSERT_TRUE(Type("Return"));
  ASSERT_TRUE(gallery_.WaitForValue("menu.confirmed", "1"));
  ASSERT_TRUE(TypeText("x"));
  ASSERT_TRUE(Type("Escape"));  // dropped
  ASSERT_TRUE(gallery_.WaitForValue("menu.confirmed", "0"));
  EXPECT_EQ(gallery_.Value("item.Bravo"), "bravo");
  ASSERT_TRUE(Type("Return"));
  ASSERT_TRUE(gallery_.WaitForValue("menu.confirmed", "1"));
  ASSERT_TRUE(TypeText("Go"));
  ASSERT_TRUE(Type("Return"));
  EXPECT_TRUE(gallery_.WaitForValue("item.Bravo", "bravoGo"));

  ASSERT_TRUE(Type("Up"));  // Alpha, a key
  ASSERT_TRUE(Type("Return"));
  ASSERT_TRUE(gallery_.WaitForValue("menu.confirmed", "1"));
  ASSERT_TRUE(Type("k"));
  EXPECT_TRUE(gallery_.WaitForValue("item.Alpha", "K"));
  EXPECT_TRUE(gallery_.WaitForValue("menu.confirmed", "0"));
}

TEST_F(GalleryPageTwoTest, EachDialogAnswersWhatItWasTold) {
  const struct {
    const char* key;
    const char* kind;
    const char* typed;  // into its prompt, if any
    const char* answer;
    const char* result;
    const char* value;
  } cases[] = {
      {"F2", "message", "", "Return", "2", ""},
      {"F3", "yesno", "", "n", "1", ""},
      {"F3", "yesno", "", "y", "0", ""},
      {"F4", "text", "Ada", "Return", "2", "Ada"},
      {"F5", "number", "12", "Escape", "3", "12"},
  };
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(Type(c.key));
    ASSERT_TRUE(gallery_.WaitForValue("dialog.open", c.kind));
    if (*c.typed) {
      ASSERT_TRUE(TypeText(c.typed));
    }
    ASSERT_TRUE(Type(c.answer));
    ASSERT_TRUE(gallery_.WaitForValue("dialog.count", std::to_string(++count)));
    EXPECT_EQ(gallery_.Value("dialog.result"), c.result);
    EXPECT_EQ(gallery_.Value("dialog.value"), c.value);
    EXPECT_EQ(gallery_.Value("dialog.open"), "none");
  }
}

// The answer shown below the dialog buttons may be as long as the text
// prompt allows; the menu half keeps its place and its room beside it.
TEST_F(GalleryPageTwoTest, LongAnswerLeavesTheMenuHalfInPlace) {
  const std::string page = gallery_.Value("page.rect");
  const std::string right = gallery_.Value("right.rect");
  const std::string view = gallery_.Value("menu.view");
  const std::string answer = gallery_.Value("answer.rect");
  ASSERT_FALSE(right.empty());
  ASSERT_TRUE(Type("F4"));
  ASSERT_TRUE(gallery_.WaitForValue("dialog.open", "text"));
  const std::string longest = "wwwwwwwwwwwwwwwwwwww";  // the 20 characters the prompt takes
  ASSERT_TRUE(TypeText(longest));
  ASSERT_TRUE(Type("Return"));
  ASSERT_TRUE(gallery_.WaitForValue("dialog.value", longest));
  // The first layout that shows the answer.
  ASSERT_TRUE(gallery_.WaitFor([&] { return gallery_.Value("answer.rect") != answer; }));
  EXPECT_EQ(gallery_.Value("page.rect"), page);
  EXPECT_EQ(gallery_.Value("right.rect"), right);
  EXPECT_EQ(gallery_.Value("menu.view"), view);
  const GalleryRect left = gallery_.RectOf("left.rect");
  EXPECT_LT(left.x + left.width, gallery_.RectOf("right.rect").x);
  // The menu's caption and footnote still whole.
  EXPECT_TRUE(gallery_.RectOf("right.rect").Contains(gallery_.RectOf("right.content")))
      << gallery_.Value("right.content");
}

TEST_F(GalleryPageTwoTest, ClosingTheWindowEndsAnOpenDialog) {
  ASSERT_TRUE(Type("F3"));
  ASSERT_TRUE(gallery_.WaitForValue("dialog.open", "yesno"));
  x_.SendDeleteWindow(window_);
  window_ = 0;  // closed here, not by the fixture
  EXPECT_TRUE(gallery_.WaitForValue("dialog.result", "3"));
  EXPECT_EQ(gallery_.Wait(), 0);
}

}  // namespace
