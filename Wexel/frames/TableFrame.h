// A grid of cells, each holding at most one frame with size rules for its
// width and height, and the one-row and one-column frames built on it.
#pragma once

#include <string>
#include <vector>

#include "Wexel/frames/WexelFrameBase.h"

// How a cell asks for its width or height. W and H below are the table's
// request less the paddings.
constexpr int kCellShare = 0;      // W / columns (H / rows)
constexpr int kCellFraction = 1;   // W x value (H x value)
constexpr int kCellRemainder = 2;  // the space not used yet, plus the column's size
constexpr int kCellMatch = 3;      // the column's (row's) size, once the others settled
constexpr int kCellGreedy = 4;     // as kCellRemainder, asked first and again last

struct CellSizeRule {
  int kind;
  float value;
};

// The frames of the cells are the table's children. Column widths and row
// heights are the largest sizes their frames took; the table may come out
// larger than its request.
class TableFrame : public MultiParentFrame {
 public:
  TableFrame(int num_cols, int num_rows, float default_horz_justify, float default_vert_justify);
  ~TableFrame() override = default;

  // Deletes the frame the cell held. With no frame the cell is emptied and
  // keeps its rules.
  void SetCell(int col, int row, WexelFrame* frame, CellSizeRule width_rule,
               CellSizeRule height_rule, float horz_justify, float vert_justify);
  // The caller owns the returned frame (none for an empty cell).
  WexelFrame* RemoveCellNoDelete(int col, int row);
  WexelFrame* GetCellFrame(int col, int row) const;

  // Fractions of the window height between columns and between rows.
  void SetPadding(float horz, float vert);

  // Cells that stay in the grid keep their place; frames that fall out are
  // deleted. New cells are empty.
  void Resize(int num_cols, int num_rows);
  // col may be num_cols (append); the new cells are empty.
  void InsertColumn(int col);
  void InsertRow(int row);
  // Deletes the frames of that column (row).
  void DeleteColumn(int col);
  void DeleteRow(int row);

  int GetNumCols() const { return num_cols_; }
  int GetNumRows() const { return num_rows_; }
  float GetDefaultHorzJustify() const { return default_horz_justify_; }
  float GetDefaultVertJustify() const { return default_vert_justify_; }

  std::string GetType() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  struct Cell {
    CellSizeRule width_rule;
    CellSizeRule height_rule;
    float horz_justify, vert_justify;
    ListId child;  // 0 = empty
  };
  struct Span {
    int position, size;
  };
  // The state of one sizing pass, shared by the cell requests.
  struct Sizing;

  Cell& CellAt(int col, int row);
  const Cell& CellAt(int col, int row) const;
  void DeleteCellFrame(Cell* cell);
  void SizeCell(int col, int row, Sizing* sizing);

  int num_cols_ = 0, num_rows_ = 0;
  float horz_padding_ = 0, vert_padding_ = 0;
  float default_horz_justify_, default_vert_justify_;
  std::vector<Span> rows_, cols_;
  std::vector<Cell> cells_;  // row-major: col + row * num_cols_
};

// One cell of a RowFrame or ColFrame: the frame, owned by the table from
// then on, and its rules.
struct LineCell {
  WexelFrame* frame;
  CellSizeRule width_rule;
  CellSizeRule height_rule;
};

// A table of one row, each frame in its own cell with the table's default
// justifications. Set the spacing with GetTable()->SetPadding.
class RowFrame : public SingleParentFrame {
 public:
  RowFrame(const std::vector<LineCell>& cells, float horz_justify, float vert_justify);
  ~RowFrame() override = default;

  TableFrame* GetTable() const;
  std::string GetType() const override;
};

// A table of one column.
class ColFrame : public SingleParentFrame {
 public:
  ColFrame(const std::vector<LineCell>& cells, float horz_justify, float vert_justify);
  ~ColFrame() override = default;

  TableFrame* GetTable() const;
  std::string GetType() const override;
};
