/*
 * Tests TableFrame and the ColFrame and RowFrame built on it. Column widths and row heights come
 * from each cell's CellSizeRule: share, remainder, match, greedy or a fraction. Padding between
 * cells and justification within larger cells are also checked. Editing tests replace, remove,
 * resize, insert and delete cells, then compare the grid by name and check which leaves the table
 * deleted. Death tests show that cell indexes outside the grid stop the program.
 */
#include "Wexel/frames/TableFrame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/LayoutLeaf.h"

namespace {

constexpr int kFar = 1000000000;
// Rule kinds with no value; only Fraction uses the float.
constexpr CellSizeRule kShare{kCellShare, 0};
constexpr CellSizeRule kRemainder{kCellRemainder, 0};
constexpr CellSizeRule kMatch{kCellMatch, 0};
constexpr CellSizeRule kGreedy{kCellGreedy, 0};

CellSizeRule Fraction(float value) { return CellSizeRule{kCellFraction, value}; }

using Names = std::vector<std::string>;

class TableFrameTest : public testing::Test {
 protected:
  // A window 100 high makes padding fractions come to 100 times their value, as the tests'
  // comments show.
  void SetUp() override { window_.CreateHeadlessForTesting(800, 100); }

  void Layout(WexelFrame* frame, int rec_width, int rec_height) {
    if (frame->GetWindow() != &window_) frame->SetWindow(&window_);
    frame->UpdateSize(rec_width, rec_height);
    frame->SetPosition(0, 0, -kFar, -kFar, kFar, kFar);
  }

  // Puts a named leaf of a fixed size (-1: its request) in a cell.
  LayoutLeaf* Put(TableFrame* table, int col, int row, CellSizeRule width_rule,
                  CellSizeRule height_rule = kShare, int width = -1, int height = -1,
                  const std::string& name = "") {
    // Each leaf logs its name to deleted_ when destroyed, so tests see which cells the table
    // deleted.
    auto* leaf = new LayoutLeaf(width, height, &deleted_, name);
    // The last two arguments place a smaller frame within its cell, across and down, as
    // CellsAreJustifiedInsideLargerCells shows.
    table->SetCell(col, row, leaf, width_rule, height_rule, 0, 0);
    return leaf;
  }

  // The names of the frames in the grid, row by row ("." for an empty cell).
  static std::string Grid(const TableFrame& table, const std::vector<WexelFrame*>& frames,
                          const Names& names) {
    std::string result;
    for (int row = 0; row < table.GetNumRows(); ++row) {
      if (row > 0) result += "/";
      for (int col = 0; col < table.GetNumCols(); ++col) {
        WexelFrame* frame = table.GetCellFrame(col, row);
        std::string name = ".";
        for (size_t i = 0; i < frames.size(); ++i) {
          // Matched by pointer; frames not in the list print as "." too.
          if (frames[i] == frame) name = names[i];
        }
        result += name;
      }
    }
    return result;
  }

  WexelWindow window_;
  Names deleted_;
};

// ---------------------------------------------------------------------------
// Sizing

TEST_F(TableFrameTest, SharedColumnsAddUpToTheWholeRequest) {
  TableFrame table(3, 1, 0, 0);
  LayoutLeaf* cells[3];
  for (int col = 0; col < 3; ++col) cells[col] = Put(&table, col, 0, kShare);
  Layout(&table, 100, 20);
  // 33.33 each: only the last column rounds up.
  EXPECT_EQ(cells[0]->GetWidth(), 33);
  EXPECT_EQ(cells[1]->GetWidth(), 33);
  EXPECT_EQ(cells[2]->GetWidth(), 34);
  EXPECT_EQ(cells[1]->GetX(), 33);
  EXPECT_EQ(cells[2]->GetX(), 66);
  EXPECT_EQ(table.GetWidth(), 100);
  EXPECT_EQ(table.GetHeight(), 20);
}

TEST_F(TableFrameTest, RemainderTakesWhatTheSharesLeaveAfterPadding) {
  TableFrame table(2, 1, 0, 0);
  table.SetPadding(0.1f, 0);  // 10 pixels in a window 100 high
  LayoutLeaf* share = Put(&table, 0, 0, kShare);
  LayoutLeaf* rest = Put(&table, 1, 0, kRemainder);
  Layout(&table, 100, 20);
  EXPECT_EQ(share->GetWidth(), 45);  // half of 100 - 10
  EXPECT_EQ(rest->asked_width, 45);  // 100 - (10 + 45)
  EXPECT_EQ(rest->GetX(), 55);
  EXPECT_EQ(table.GetWidth(), 100);
}

TEST_F(TableFrameTest, MatchCellsTakeTheSettledColumnSize) {
  TableFrame table(1, 3, 0, 0);
  Put(&table, 0, 0, Fraction(0.8f));
  LayoutLeaf* match = Put(&table, 0, 1, kMatch);
  LayoutLeaf* wide = Put(&table, 0, 2, kMatch, kShare, 120, -1);
  // Three shared rows split 90 into 30 each; the column is 0.8 x 100 = 80 until the fixed 120
  // widens it.
  Layout(&table, 100, 90);
  // The first match cell is sized before the wider one widens the column.
  EXPECT_EQ(match->asked_width, 80);
  EXPECT_EQ(wide->asked_width, 80);
  EXPECT_EQ(table.GetWidth(), 120);
  EXPECT_EQ(match->GetHeight(), 30);
}

TEST_F(TableFrameTest, GreedyCellsAreAskedFirstAndAgainLast) {
  TableFrame table(2, 1, 0, 0);
  LayoutLeaf* greedy = Put(&table, 0, 0, kGreedy);
  LayoutLeaf* half = Put(&table, 1, 0, Fraction(0.5f));
  Layout(&table, 100, 20);
  // First pass: the whole request, then the half; last pass: what is left
  // with its own column counted back in. Columns never shrink.
  EXPECT_EQ(greedy->recomputes, 2);
  // 50 = request 100, less the 150-wide table, plus the greedy cell's own 100-wide column.
  EXPECT_EQ(greedy->GetWidth(), 100 - 150 + 100);
  EXPECT_EQ(half->GetX(), 100);
  EXPECT_EQ(table.GetWidth(), 150);
}

TEST_F(TableFrameTest, CellsAreJustifiedInsideLargerCells) {
  TableFrame table(2, 2, 0, 0);
  Put(&table, 0, 0, kShare, kShare, 60, 30);
  Put(&table, 1, 1, kShare, kShare, 50, 40);
  auto* small = new LayoutLeaf(20, 10);
  table.SetCell(1, 0, small, kShare, kShare, 0.5f, 1.0f);
  table.SetPadding(0.05f, 0.02f);  // 5 and 2 pixels
  // Columns 60 and 50, rows 30 and 40; the 20 x 10 leaf is centred in 50 (60 + 5 + 15) and
  // bottom-justified in 30 (30 - 10 = 20).
  Layout(&table, 100, 100);
  EXPECT_EQ(small->GetX(), 60 + 5 + 15);
  EXPECT_EQ(small->GetY(), 20);
  EXPECT_EQ(table.GetWidth(), 60 + 5 + 50);
  EXPECT_EQ(table.GetHeight(), 30 + 2 + 40);
}

TEST_F(TableFrameTest, ColumnFrameSplitsHeightsLikeAWindowFrame) {
  auto* title = new LayoutLeaf(50, 12);
  auto* body = new LayoutLeaf(-1, -1);
  // Entries give frame, width rule and height rule; the body's remainder gets 150 less the title's
  // 12.
  ColFrame col({{title, kShare, kShare}, {body, kShare, kRemainder}}, 0, 0.5f);
  Layout(&col, 200, 150);
  EXPECT_EQ(body->asked_height, 150 - 12);
  EXPECT_EQ(body->GetY(), 12);
  EXPECT_EQ(col.GetHeight(), 150);
  EXPECT_EQ(col.GetWidth(), 200);
  EXPECT_EQ(col.GetTable()->GetNumRows(), 2);

  auto* a = new LayoutLeaf(10, 10);
  auto* b = new LayoutLeaf(10, 30);
  RowFrame row({{a, kShare, kShare}, {b, kShare, kShare}}, 0.5f, 0.5f);
  // The row is 30 high from the taller frame, not the 40 requested, so the 10-high one sits at 0.5
  // x (30 - 10) = 10.
  Layout(&row, 100, 40);
  // Columns are as wide as their frames; the lower one is centred in the row.
  EXPECT_EQ(a->GetX(), 0);
  EXPECT_EQ(a->GetY(), 10);
  EXPECT_EQ(b->GetX(), 10);
  EXPECT_EQ(row.GetWidth(), 20);
}

TEST_F(TableFrameTest, EmptyTableWithPaddingIsEmpty) {
  TableFrame table(0, 0, 0, 0);
  table.SetPadding(0.5f, 0.5f);
  // With no cells there are no gaps, so padding adds nothing.
  Layout(&table, 100, 100);
  EXPECT_EQ(table.GetWidth(), 0);
  EXPECT_EQ(table.GetHeight(), 0);
}

// ---------------------------------------------------------------------------
// Editing the grid

TEST_F(TableFrameTest, SetCellReplacesAndEmpties) {
  TableFrame table(1, 1, 0, 0);
  Put(&table, 0, 0, kShare, kShare, 10, 10, "old");
  // Replacing a cell deletes its old frame.
  LayoutLeaf* fresh = Put(&table, 0, 0, kShare, kShare, 20, 20, "new");
  EXPECT_EQ(deleted_, Names{"old"});
  EXPECT_EQ(table.GetNumChildren(), 1);
  Layout(&table, 100, 100);
  EXPECT_EQ(table.GetWidth(), 20);

  // Removal returns the frame detached and leaves it alive.
  EXPECT_EQ(table.RemoveCellNoDelete(0, 0), fresh);
  EXPECT_EQ(fresh->GetParent(), nullptr);
  Layout(&table, 100, 100);  // marked dirty: resized without it
  EXPECT_EQ(table.GetWidth(), 0);
  table.SetCell(0, 0, fresh, kShare, kShare, 0, 0);

  // Setting an empty frame deletes the cell's frame and clears it.
  table.SetCell(0, 0, nullptr, kShare, kShare, 0, 0);
  EXPECT_EQ(deleted_, (Names{"old", "new"}));
  EXPECT_EQ(table.GetCellFrame(0, 0), nullptr);
  EXPECT_EQ(table.GetNumChildren(), 0);
}

TEST_F(TableFrameTest, ResizeKeepsCellsInPlaceAndDeletesWhatFallsOut) {
  TableFrame table(3, 2, 0, 0);
  std::vector<WexelFrame*> frames;
  Names names = {"a", "b", "c", "d", "e", "f"};
  for (int i = 0; i < 6; ++i) {
    frames.push_back(Put(&table, i % 3, i / 3, kShare, kShare, -1, -1, names[i]));
  }
  Layout(&table, 90, 40);
  EXPECT_EQ(Grid(table, frames, names), "abc/def");

  // Cells keep their column and row: column 2 (c, f) is deleted and the new row is empty.
  table.Resize(2, 3);
  EXPECT_EQ(deleted_, (Names{"c", "f"}));
  EXPECT_EQ(Grid(table, frames, names), "ab/de/..");
  EXPECT_EQ(table.GetNumChildren(), 4);
  // New cells have defined rules: they count as empty shares.
  Layout(&table, 90, 60);
  // Two shared columns of 90 give 45; three rows of 60 put row 1 at y 20.
  EXPECT_EQ(frames[1]->GetWidth(), 45);
  EXPECT_EQ(frames[3]->GetY(), 20);

  table.Resize(3, 3);
  EXPECT_EQ(Grid(table, frames, names), "ab./de./...");
  // Shrinking to 1 x 1 deletes the cells outside it row by row: b, then d and e.
  table.Resize(1, 1);
  EXPECT_EQ(deleted_, (Names{"c", "f", "b", "d", "e"}));
  EXPECT_EQ(Grid(table, frames, names), "a");
}

TEST_F(TableFrameTest, InsertAndDeleteShiftTheCells) {
  struct Case {
    const char* name;
    void (*edit)(TableFrame*);
    const char* grid;
    Names deleted;
  };
  // Each edit starts from a b / c d; inserts add empty cells and shift later ones, and deletes
  // remove the frames in that column or row.
  const Case cases[] = {
      {"insert first column", [](TableFrame* t) { t->InsertColumn(0); }, ".ab/.cd", {}},
      {"insert middle column", [](TableFrame* t) { t->InsertColumn(1); }, "a.b/c.d", {}},
      {"append column", [](TableFrame* t) { t->InsertColumn(2); }, "ab./cd.", {}},
      {"insert row", [](TableFrame* t) { t->InsertRow(1); }, "ab/../cd", {}},
      {"delete first column", [](TableFrame* t) { t->DeleteColumn(0); }, "b/d", {"a", "c"}},
      {"delete last row", [](TableFrame* t) { t->DeleteRow(1); }, "ab", {"c", "d"}},
      {"delete first row", [](TableFrame* t) { t->DeleteRow(0); }, "cd", {"a", "b"}},
  };
  for (const Case& c : cases) {
    deleted_.clear();
    TableFrame table(2, 2, 0, 0);
    Names names = {"a", "b", "c", "d"};
    std::vector<WexelFrame*> frames;
    for (int i = 0; i < 4; ++i) {
      frames.push_back(Put(&table, i % 2, i / 2, kShare, kShare, 10, 10, names[i]));
    }
    c.edit(&table);
    EXPECT_EQ(Grid(table, frames, names), c.grid) << c.name;
    EXPECT_EQ(deleted_, c.deleted) << c.name;
    Layout(&table, 100, 100);  // the table is still consistent
  }
}

// Writes the fatal message to stderr, where EXPECT_EXIT matches it.
void FailToStderr(const std::string& message) { fprintf(stderr, "%s", message.c_str()); }

TEST(TableFrameDeathTest, CellIndexesOutsideTheGridAreFatal) {
  // The grid has columns 0..1 and row 0, so each of these indexes is outside it.
  const std::pair<int, int> outside[] = {{2, 0}, {0, 1}, {-1, 0}};
  for (auto [col, row] : outside) {
    // The handler is installed inside the death statement so it applies in the child process that
    // runs it.
    EXPECT_EXIT(
        {
          SetFatalErrorHandler(FailToStderr, false);
          TableFrame table(2, 1, 0, 0);
          table.SetCell(col, row, nullptr, kShare, kShare, 0, 0);
        },
        testing::ExitedWithCode(255), "Assertion failed on line #[0-9]+ of file Wexel/WexelFrameBase")
        << col << ", " << row;
  }
  // Deleting column 2 of a 2-column table is fatal too.
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(FailToStderr, false);
        TableFrame table(2, 1, 0, 0);
        table.DeleteColumn(2);
      },
      testing::ExitedWithCode(255), "Assertion failed");
}

}  // namespace
