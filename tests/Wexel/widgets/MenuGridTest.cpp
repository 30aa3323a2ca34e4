#include "Wexel/widgets/MenuGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Wexel/frames/LayoutLeaf.h"
#include "Wexel/widgets/MenuViewRecorder.h"
#include "Wexel/widgets/WidgetFixture.h"

namespace {

class MenuGridTest : public WidgetTest {
 protected:
  // Made after the system starts, whose default views replace every view.
  void SetUp() override {
    WidgetTest::SetUp();
    view_ = MenuViewRecorder::Make(1);
  }
  // A grid of n leaves of 20 x 10 in cells with a padding of 1: 22 x 12.
  std::unique_ptr<DummyMenuFrame> Grid(int per_line, bool vertical, int n) {
    auto grid = std::make_unique<DummyMenuFrame>(per_line, vertical, view_);
    for (int i = 0; i < n; ++i) grid->AddItem(new LayoutLeaf(20, 10, &deleted_, std::to_string(i)), i);
    grid->UpdateSize(1000, 1000);
    return grid;
  }

  MenuViewRecorder* view_ = nullptr;
  std::vector<std::string> deleted_;
};

TEST_F(MenuGridTest, CellsFillLinesInTheGridsDirection) {
  const struct {
    bool vertical;
    int per_line, n, item, column, row, columns, rows;
  } cases[] = {
      {true, 3, 7, 6, 0, 2, 3, 3},   // the last, partly filled row lies inside
      {true, 3, 7, 4, 1, 1, 3, 3},
      {false, 2, 3, 2, 1, 0, 2, 2},
      {true, 5, 2, 1, 1, 0, 5, 1},   // fewer items than a line holds
      {false, 1, 4, 3, 3, 0, 4, 1},  // a single left-to-right row
      {true, 1, 4, 3, 0, 3, 1, 4},   // a plain list
      {true, 0, 3, 2, 0, 2, 1, 3},   // no line holds less than one item
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertical << " " << c.per_line << " " << c.n);
    auto grid = Grid(c.per_line, c.vertical, c.n);
    int x1, y1, x2, y2;
    grid->GetItemCoords(c.item, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, c.column * 22);
    EXPECT_EQ(y1, c.row * 12);
    EXPECT_EQ(x2, x1 + 21);
    EXPECT_EQ(y2, y1 + 11);
    EXPECT_EQ(grid->GetWidth(), c.columns * 22);
    EXPECT_EQ(grid->GetHeight(), c.rows * 12);
    // Placed at its cell's padded corner, keeping its own size.
    grid->SetPosition(100, 200, 0, 0, 999, 999);
    EXPECT_EQ(grid->GetItem(c.item)->GetX(), 100 + x1 + 1);
    EXPECT_EQ(grid->GetItem(c.item)->GetY(), 200 + y1 + 1);
    EXPECT_EQ(grid->GetItem(c.item)->GetWidth(), 20);
  }
}

TEST_F(MenuGridTest, CellsTakeTheLargestItemAndOfferEachAShare) {
  DummyMenuFrame grid(2, true, view_);
  auto* small = new LayoutLeaf(30, 10);
  auto* large = new LayoutLeaf(50, -1);
  grid.AddItem(small, 0);
  grid.AddItem(large, 1);
  grid.UpdateSize(300, 100);
  EXPECT_EQ(grid.GetItemWidth(), 52);
  EXPECT_EQ(large->asked_width, 300 / 2 - 2);
  EXPECT_EQ(large->asked_height, 100 / 1 - 2);
  EXPECT_EQ(grid.GetItemHeight(), 100);
  grid.SetPosition(0, 0, 0, 0, 999, 999);
  EXPECT_EQ(small->GetX(), 1);
  EXPECT_EQ(large->GetX(), 52 + 1);
}

TEST_F(MenuGridTest, SelectionIsClampedAndKeepsItsNumber) {
  auto grid = Grid(1, true, 4);
  const struct {
    int asked, selected;
  } cases[] = {{-5, 0}, {2, 2}, {100, 3}};
  for (const auto& c : cases) {
    grid->SetSelection(c.asked);
    EXPECT_EQ(grid->GetSelection(), c.selected) << c.asked;
  }
  // Removing the selected last item selects the new last one.
  delete grid->RemoveItemNoDelete(3);
  EXPECT_EQ(grid->GetSelection(), 2);
  // Removing one before the selection keeps the number.
  grid->SetSelection(1);
  delete grid->RemoveItemNoDelete(0);
  EXPECT_EQ(grid->GetSelection(), 1);
  // So does adding one before it.
  grid->AddItem(new LayoutLeaf(20, 10), 0);
  EXPECT_EQ(grid->GetSelection(), 1);
  grid->ClearItems();
  grid->SetSelection(3);
  EXPECT_EQ(grid->GetSelection(), 0);
}

TEST_F(MenuGridTest, ItemsKeepGridOrderThroughReplacement) {
  auto grid = Grid(1, true, 3);
  WexelFrame* first = grid->GetItem(0);
  auto* replacement = new LayoutLeaf(20, 10);
  grid->SetItem(1, replacement);
  EXPECT_EQ(deleted_, std::vector<std::string>{"1"});
  EXPECT_EQ(grid->GetItem(1), replacement);
  // The frame already there stays, undeleted.
  grid->SetItem(1, replacement);
  EXPECT_EQ(grid->SetItemNoDelete(1, replacement), nullptr);
  EXPECT_EQ(deleted_.size(), 1u);
  WexelFrame* old = grid->SetItemNoDelete(0, new LayoutLeaf(20, 10));
  EXPECT_EQ(old, first);
  delete old;
  EXPECT_EQ(grid->GetNumItems(), 3);
}

TEST_F(MenuGridTest, RenderHandsTheViewTheVisibleItems) {
  DummyMenuFrame empty(1, true, view_);
  empty.UpdateSize(100, 100);
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetHeight(), 0);
  empty.Render();
  EXPECT_EQ(view_->selection, (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_TRUE(view_->drawn.empty());

  auto grid = Grid(3, true, 3);  // one row of three items, 22 pixels apart
  grid->SetSelection(1);
  // Item 0 spans 1..20: its last column left of the clip is out, one
  // overlapping by a pixel is in.
  for (int clip_x1 : {21, 20}) {
    grid->SetPosition(0, 0, clip_x1, 0, 999, 999);
    grid->Render();
    EXPECT_EQ(view_->drawn.size(), clip_x1 == 21 ? 2u : 3u);
  }
  EXPECT_EQ(view_->selection, (std::vector<int>{22, 0, 43, 11}));
}

TEST_F(MenuGridTest, ItemPingNamesItsCell) {
  auto grid = Grid(2, false, 5);
  DummyMenuFrame::ItemPing ping(grid.get(), true, 3);
  int x1, y1, x2, y2;
  ping.GetCoords(&x1, &y1, &x2, &y2);
  EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({22, 12, 43, 23}));
  EXPECT_TRUE(ping.center);
}

using MenuGridDeathTest = MenuGridTest;

TEST_F(MenuGridDeathTest, IndexesOutsideTheItemsAreAssertions) {
  auto grid = Grid(1, true, 2);
  EXPECT_DEATH(grid->AddItem(new LayoutLeaf(), 3),
               "line #1466 of file Wexel/WexelFrameWidgets:\n\nindex >= 0 && index <= GetNumItems\\(\\)");
  EXPECT_DEATH(grid->RemoveItemNoDelete(2),
               "line #1476 of file Wexel/WexelFrameWidgets:\n\nindex >= 0 && index < GetNumItems\\(\\)");
  EXPECT_DEATH(grid->SetItem(-1, nullptr),
               "line #1486 of file Wexel/WexelFrameWidgets:\n\nitem >= 0 && item < GetNumItems\\(\\)");
  EXPECT_DEATH(grid->SetItemNoDelete(2, nullptr),
               "line #1492 of file Wexel/WexelFrameWidgets:\n\nitem >= 0 && item < GetNumItems\\(\\)");
}

}  // namespace
