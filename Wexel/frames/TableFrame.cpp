/*
 * Lays out a grid of frames: each Cell in the row-major cells_ vector refers by ListId to a child
 * of the MultiParentFrame base, along with a width rule, a height rule and justifications.
 * RecomputeSize first works out which columns and rows round their fractional shares up. It then
 * sizes the cells in passes: shares and fractions, then remainders, then matches, then greedy
 * cells again. Each column and row grows to the largest frame it holds, and lines are stacked with
 * padding. SetPosition places each frame inside its cell by justification. RowFrame and ColFrame
 * wrap a one-row or one-column table as their single child.
 */
#include "Wexel/frames/TableFrame.h"

#include <algorithm>

#include "Wexel/Base.h"
#include "Wexel/frames/LayoutFrames.h"

namespace {

// Tag passed to every WX_ASSERT in this file.
constexpr const char* kUnit = "Wexel/WexelFrameBase";

// The part of W (or H) that a first-pass rule asks for; 0 for the others.
// Single precision, like every fraction of a size.
float ShareOf(const CellSizeRule& rule, int count) {
  // With count 4, each kCellShare cell asks for a quarter of W; count is at least 1 whenever a
  // cell exists to ask.
  if (rule.kind == kCellShare) return 1.0f / static_cast<float>(count);
  if (rule.kind == kCellFraction) return rule.value;
  return 0;
}

bool HasKind(const CellSizeRule& a, const CellSizeRule& b, int kind) {
  return a.kind == kind || b.kind == kind;
}

// Fixed shares settle first, cells taking the rest next, cells as large as
// their column or row after that; greedy cells get one more go at the end.
int PassOf(const CellSizeRule& width_rule, const CellSizeRule& height_rule) {
  // A cell with a kCellMatch rule in one direction waits for pass 3 whatever its other rule is, so
  // it sees the size its line reached in passes 1 and 2. A greedy rule on its own lands in pass 1.
  if (HasKind(width_rule, height_rule, kCellMatch)) return 3;
  if (HasKind(width_rule, height_rule, kCellRemainder)) return 2;
  return 1;
}

// For each column (row): whether its share rounds up, so that fractional
// shares add up to whole pixels. wants[i] is the largest fractional request
// of line i.
std::vector<bool> RoundUpFlags(const std::vector<double>& wants) {
  std::vector<bool> flags(wants.size());
  double sum = 0;
  for (size_t i = 0; i < wants.size(); ++i) {
    // True when adding this line's fraction carries the running total past a whole number.
    // Example: three share columns over a room of 100 want about 33.33 each; the first two give
    // 0+33 and 33+33 against sums truncating to 33 and 66, but the third gives 66+33 against 100,
    // so only the last column rounds up and 33+33+34 fills the room.
    flags[i] = static_cast<int>(sum) + static_cast<int>(wants[i]) !=
               static_cast<int>(sum + wants[i]);
    sum += wants[i];
  }
  return flags;
}

// One direction (widths or heights) of a sizing pass.
struct TableAxis {
  int count;      // columns or rows
  int room;       // W or H: the request less the paddings
  int request;    // the table's request in this direction
  int used;       // paddings plus every line's size so far
  std::vector<bool> round_up;

  // What a cell asks for in this direction, its line being current wide.
  int Request(const CellSizeRule& rule, int line, int current) const {
    // kCellMatch offers the line's current size, so the cell fits the line without widening it.
    if (rule.kind == kCellMatch) return current;
    // The current line's size is already part of used, so it is added back. Example: request 100,
    // used 60 of which this line holds 20: the cell is offered 60.
    if (rule.kind == kCellRemainder || rule.kind == kCellGreedy) return request - used + current;
    // Computed in float exactly as RecomputeSize computes the wants, so the flag belongs to the
    // same value; a flagged line gets 0.999999 more before ToPixels.
    float part = static_cast<float>(room) * ShareOf(rule, count);
    return ToPixels(part + (round_up[line] ? 0.999999 : 0.0));
  }
};

}  // namespace

// Holds both axes so SizeCell can charge a frame's growth to the used total of each.
struct TableFrame::Sizing {
  TableAxis cols, rows;
};

TableFrame::TableFrame(int num_cols, int num_rows, float default_horz_justify,
                       float default_vert_justify)
    : default_horz_justify_(default_horz_justify), default_vert_justify_(default_vert_justify) {
  Resize(num_cols, num_rows);
}

std::string TableFrame::GetType() const { return "TableFrame"; }

TableFrame::Cell& TableFrame::CellAt(int col, int row) {
  WX_ASSERT(kUnit, col >= 0 && col < num_cols_ && row >= 0 && row < num_rows_);
  return cells_[col + row * num_cols_];
}

const TableFrame::Cell& TableFrame::CellAt(int col, int row) const {
  WX_ASSERT(kUnit, col >= 0 && col < num_cols_ && row >= 0 && row < num_rows_);
  return cells_[col + row * num_cols_];
}

void TableFrame::DeleteCellFrame(Cell* cell) {
  if (cell->child != 0) RemoveChild(cell->child);
  cell->child = 0;
}

void TableFrame::SetCell(int col, int row, WexelFrame* frame, CellSizeRule width_rule,
                         CellSizeRule height_rule, float horz_justify, float vert_justify) {
  Cell& cell = CellAt(col, row);
  // The old frame is detached from the child list and deleted before the new one is added;
  // RemoveCellNoDelete also marks the size dirty.
  if (cell.child != 0) delete RemoveCellNoDelete(col, row);
  if (frame == nullptr) return;
  ListId id = AddChild(frame);
  // AddChild marks the size dirty. The justifications passed in go into the cell; the table's
  // defaults are not read here.
  cell = Cell{width_rule, height_rule, horz_justify, vert_justify, id};
}

WexelFrame* TableFrame::RemoveCellNoDelete(int col, int row) {
  Cell& cell = CellAt(col, row);
  WexelFrame* frame = cell.child != 0 ? MultiParentFrame::RemoveChildNoDelete(cell.child) : nullptr;
  cell.child = 0;
  MarkSizeDirty();
  return frame;
}

WexelFrame* TableFrame::GetCellFrame(int col, int row) const {
  const Cell& cell = CellAt(col, row);
  return cell.child != 0 ? GetChild(cell.child) : nullptr;
}

void TableFrame::SetPadding(float horz, float vert) {
  // Unchanged values return without marking the size dirty, so repeated calls trigger no new
  // sizing.
  if (horz == horz_padding_ && vert == vert_padding_) return;
  horz_padding_ = horz;
  vert_padding_ = vert;
  MarkSizeDirty();
}

void TableFrame::Resize(int num_cols, int num_rows) {
  WX_ASSERT(kUnit, num_cols >= 0 && num_rows >= 0);
  // Row-major, so frames go in the order the grid loses them: the cut-off
  // columns of the remaining rows first, then the cut-off rows.
  std::vector<Cell> cells(static_cast<size_t>(num_cols) * num_rows,
                          Cell{{kCellShare, 0}, {kCellShare, 0}, 0, 0, 0});
  for (int row = 0; row < num_rows_; ++row) {
    for (int col = 0; col < num_cols_; ++col) {
      Cell& cell = cells_[col + row * num_cols_];
      // A surviving cell is copied to its new index col + row * num_cols, which differs from the
      // old one whenever the column count changes.
      if (col < num_cols && row < num_rows) {
        cells[col + row * num_cols] = cell;
      } else {
        // The frame is removed and deleted here, before the swap drops the old vector.
        DeleteCellFrame(&cell);
      }
    }
  }
  cells_.swap(cells);
  // Existing spans keep their values and new ones start at zero; RecomputeSize rewrites all of
  // them.
  cols_.resize(num_cols, Span{0, 0});
  rows_.resize(num_rows, Span{0, 0});
  num_cols_ = num_cols;
  num_rows_ = num_rows;
  MarkSizeDirty();
}

void TableFrame::InsertColumn(int col) {
  WX_ASSERT(kUnit, col >= 0 && col <= num_cols_);
  Resize(num_cols_ + 1, num_rows_);
  for (int row = 0; row < num_rows_; ++row) {
    // Resize appended an empty cell at the end of each row; this moves every cell from col on one
    // place right, child id included. Example: cells A B C, insert at 1: A B C new, then A B B C.
    for (int c = num_cols_ - 1; c > col; --c) CellAt(c, row) = CellAt(c - 1, row);
    // The cell at col still shares its child id with col + 1; clearing it keeps each frame in one
    // cell, so it is not placed twice or deleted with the wrong cell. The cell keeps the rules and
    // justifications of the cell that moved out.
    CellAt(col, row).child = 0;
  }
}

void TableFrame::InsertRow(int row) {
  WX_ASSERT(kUnit, row >= 0 && row <= num_rows_);
  Resize(num_cols_, num_rows_ + 1);
  for (int col = 0; col < num_cols_; ++col) {
    for (int r = num_rows_ - 1; r > row; --r) CellAt(col, r) = CellAt(col, r - 1);
    CellAt(col, row).child = 0;
  }
}

void TableFrame::DeleteColumn(int col) {
  WX_ASSERT(kUnit, col >= 0 && col < num_cols_);
  for (int row = 0; row < num_rows_; ++row) {
    DeleteCellFrame(&CellAt(col, row));
    for (int c = col; c < num_cols_ - 1; ++c) CellAt(c, row) = CellAt(c + 1, row);
    // After the shift the last cell repeats the id of the one left of it; clearing it stops Resize
    // from deleting that frame as it cuts the last column off.
    CellAt(num_cols_ - 1, row).child = 0;
  }
  Resize(num_cols_ - 1, num_rows_);
}

void TableFrame::DeleteRow(int row) {
  WX_ASSERT(kUnit, row >= 0 && row < num_rows_);
  for (int col = 0; col < num_cols_; ++col) {
    DeleteCellFrame(&CellAt(col, row));
    for (int r = row; r < num_rows_ - 1; ++r) CellAt(col, r) = CellAt(col, r + 1);
    CellAt(col, num_rows_ - 1).child = 0;
  }
  Resize(num_cols_, num_rows_ - 1);
}

void TableFrame::SizeCell(int col, int row, Sizing* sizing) {
  const Cell& cell = CellAt(col, row);
  Span& column = cols_[col];
  Span& line = rows_[row];
  WexelFrame* frame = GetChild(cell.child);
  // Requests depend on the line sizes and used so far, so the order of passes and of cells decides
  // what later cells are offered.
  frame->UpdateSize(sizing->cols.Request(cell.width_rule, col, column.size),
                    sizing->rows.Request(cell.height_rule, row, line.size));
  // Only growth counts: a frame smaller than its column leaves the column as is. used grows by the
  // same amount, so later remainder requests see less room.
  if (frame->GetWidth() > column.size) {
    sizing->cols.used += frame->GetWidth() - column.size;
    column.size = frame->GetWidth();
  }
  if (frame->GetHeight() > line.size) {
    sizing->rows.used += frame->GetHeight() - line.size;
    line.size = frame->GetHeight();
  }
}

void TableFrame::RecomputeSize(int rec_width, int rec_height) {
  int window_height = WindowHeight(window_);
  // Both paddings are fractions of the window's height, the horizontal one included; the added 0.5
  // rounds them.
  int hp = ToPixels(static_cast<float>(window_height) * horz_padding_ + 0.5f);
  int vp = ToPixels(static_cast<float>(window_height) * vert_padding_ + 0.5f);
  // No padding around an empty axis, so an empty table is not negative.
  int paddings_w = std::max(num_cols_ - 1, 0) * hp;
  int paddings_h = std::max(num_rows_ - 1, 0) * vp;

  // used starts at the paddings, so remainder requests and the final width_ and height_ already
  // include them.
  Sizing sizing{{num_cols_, rec_width - paddings_w, rec_width, paddings_w, {}},
                {num_rows_, rec_height - paddings_h, rec_height, paddings_h, {}}};
  for (Span& span : cols_) span.size = 0;
  for (Span& span : rows_) span.size = 0;

  // Every cell counts for the rounding, empty or not.
  std::vector<double> col_wants(num_cols_, 0.0), row_wants(num_rows_, 0.0);
  for (int row = 0; row < num_rows_; ++row) {
    for (int col = 0; col < num_cols_; ++col) {
      const Cell& cell = CellAt(col, row);
      float w_part = static_cast<float>(sizing.cols.room) * ShareOf(cell.width_rule, num_cols_);
      float h_part = static_cast<float>(sizing.rows.room) * ShareOf(cell.height_rule, num_rows_);
      // Spreads a total of 0.000001 over the lines, so fractional shares that add up to the room
      // reach its whole value when float rounding leaves them just below it.
      double w = w_part + 0.000001 / num_cols_;
      double h = h_part + 0.000001 / num_rows_;
      // The first cell of a line sets its value and later ones keep the largest, so each line
      // rounds by its biggest fractional request; empty cells count too.
      col_wants[col] = row == 0 ? w : std::max(col_wants[col], w);
      row_wants[row] = col == 0 ? h : std::max(row_wants[row], h);
    }
  }
  sizing.cols.round_up = RoundUpFlags(col_wants);
  sizing.rows.round_up = RoundUpFlags(row_wants);

  // Pass 4 offers greedy cells whatever room is left after every other cell. Example: width 100,
  // no padding, column 0 kCellShare, column 1 kCellRemainder: pass 1 asks 50 of column 0; if its
  // frame takes 50, used becomes 50 and pass 2 offers column 1 100 - 50 + 0 = 50.
  for (int pass = 1; pass <= 4; ++pass) {
    for (int row = 0; row < num_rows_; ++row) {
      for (int col = 0; col < num_cols_; ++col) {
        const Cell& cell = CellAt(col, row);
        if (cell.child == 0) continue;
        bool in_pass = pass == 4 ? HasKind(cell.width_rule, cell.height_rule, kCellGreedy)
                                 : PassOf(cell.width_rule, cell.height_rule) == pass;
        if (in_pass) SizeCell(col, row, &sizing);
      }
    }
  }

  int position = 0;
  for (Span& span : cols_) {
    span.position = position;
    // Lines are stacked with padding between them. Example: widths 40 and 60 with hp 5 start at 0
    // and 45.
    position += span.size + hp;
  }
  position = 0;
  for (Span& span : rows_) {
    span.position = position;
    position += span.size + vp;
  }
  // Paddings plus line sizes; this exceeds the request when frames take more than they were
  // offered.
  width_ = sizing.cols.used;
  height_ = sizing.rows.used;
}

void TableFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  WexelFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (int row = 0; row < num_rows_; ++row) {
    for (int col = 0; col < num_cols_; ++col) {
      const Cell& cell = CellAt(col, row);
      if (cell.child == 0) continue;
      WexelFrame* frame = GetChild(cell.child);
      const Span& column = cols_[col];
      const Span& line = rows_[row];
      // The frame is offset by the spare room times its justification. Example: a column 80 wide,
      // a frame 50 wide and justify 0.5 give ToPixels of 15.
      int fx = x + column.position +
               ToPixels(static_cast<float>(column.size - frame->GetWidth()) * cell.horz_justify);
      int fy = y + line.position +
               ToPixels(static_cast<float>(line.size - frame->GetHeight()) * cell.vert_justify);
      // Every frame gets the table's clip box unchanged.
      frame->SetPosition(fx, fy, clip_x1, clip_y1, clip_x2, clip_y2);
    }
  }
}

// ---------------------------------------------------------------------------
// RowFrame and ColFrame

namespace {

TableFrame* MakeLine(const std::vector<LineCell>& cells, bool is_row, float horz_justify,
                     float vert_justify) {
  int n = static_cast<int>(cells.size());
  // An empty list gives a table of 0 by 1 or 1 by 0. The justifications serve as both the table's
  // defaults and each cell's.
  auto* table = new TableFrame(is_row ? n : 1, is_row ? 1 : n, horz_justify, vert_justify);
  for (int i = 0; i < n; ++i) {
    // SetCell adds each frame as a child, so the table owns it from here on.
    table->SetCell(is_row ? i : 0, is_row ? 0 : i, cells[i].frame, cells[i].width_rule,
                   cells[i].height_rule, horz_justify, vert_justify);
  }
  return table;
}

TableFrame* TableOf(WexelFrame* child) {
  // Asserts that the single child is a TableFrame; dynamic_cast yields null for any other frame.
  auto* table = dynamic_cast<TableFrame*>(child);
  WX_ASSERT(kUnit, table != nullptr);
  return table;
}

}  // namespace

RowFrame::RowFrame(const std::vector<LineCell>& cells, float horz_justify, float vert_justify)
    : SingleParentFrame(MakeLine(cells, true, horz_justify, vert_justify)) {}

TableFrame* RowFrame::GetTable() const { return TableOf(child_); }

std::string RowFrame::GetType() const { return "RowFrame"; }

ColFrame::ColFrame(const std::vector<LineCell>& cells, float horz_justify, float vert_justify)
    : SingleParentFrame(MakeLine(cells, false, horz_justify, vert_justify)) {}

TableFrame* ColFrame::GetTable() const { return TableOf(child_); }

std::string ColFrame::GetType() const { return "ColFrame"; }
