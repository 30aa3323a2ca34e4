// The first page: boxes around text, a picture scaled and tiled, arrows,
// window frames, three counting buttons with hot keys, two sliders, and a
// scrolling frame around a table of 200 rows.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GalleryPage.h"
#include "Wexel/WexelWindow.h"
#include "Wexel/frames/FocusFrame.h"
#include "Wexel/frames/LayoutFrames.h"
#include "Wexel/frames/Ping.h"
#include "Wexel/frames/TableFrame.h"
#include "Wexel/images/Image.h"
#include "Wexel/input/DerivedKeys.h"
#include "Wexel/text/TextFrame.h"
#include "Wexel/widgets/Boxes.h"
#include "Wexel/widgets/Buttons.h"
#include "Wexel/widgets/Pictures.h"
#include "Wexel/widgets/ScrollingFrame.h"
#include "Wexel/widgets/Sliders.h"

namespace {

// The table's row count; BuildTable creates exactly this many rows, each with three cells,
// numbered 1 to 200 on screen.
constexpr int kNumRows = 200;
// Must lie in 1..kNumRows, so that BuildTable sets pinged_row_, which Report reads without a null
// check.
constexpr int kPingedRow = 150;  // 1-based, as the table shows it

// 8-bit RGBA pixels drawn by a function of the position.
template <typename Paint>
std::unique_ptr<Image> DrawPicture(int width, int height, Paint paint) {
  // Four bytes per pixel, rows top first; the size_t cast makes the multiplication run in size_t
  // rather than int.
  std::vector<unsigned char> pixels(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Color c = paint(x, y);
      unsigned char* p = &pixels[(size_t(y) * width + x) * 4];
      // Each colour channel, expected in 0..1, is scaled to 0..255 and rounded by adding 0.5: 0.65
      // gives 165.75 + 0.5 = 166.25, stored as 166.
      for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(c.data()[i] * 255 + 0.5f);
    }
  }
  return std::make_unique<Image>(pixels.data(), width, height, 32);
}

// A landscape: sky, a sun and a hill; not a power of two, so the frame
// shows only the visible part of the padded texture.
std::unique_ptr<Image> Landscape() {
  return DrawPicture(100, 60, [](int x, int y) {
    const float sun = std::hypot(x - 75.0f, y - 16.0f);
    // The hill's top edge per column swings between 28 and 52: at x = 30 the cosine is 1, giving
    // 52, so only rows 53 to 59 are grass there.
    const float hill = 40 + 12 * std::cos((x - 30) / 18.0f);
    // The hill test comes before the sun test, so the hill covers the sun where they meet; the
    // green grows by 0.01 per row below the edge.
    if (y > hill) return Color(0.2f, 0.55f + 0.2f * (y - hill) / 20, 0.2f, 1);
    if (sun < 9) return Color(1, 0.85f, 0.2f, 1);
    // The sky lightens downward: blue-ish 0.45 red at the top row, about 0.84 at row 59.
    return Color(0.45f + 0.4f * y / 60, 0.65f + 0.25f * y / 60, 1, 1);
  });
}

// Bricks of 32 x 32 pixels, which tile without seams.
std::unique_ptr<Image> Bricks() {
  return DrawPicture(32, 32, [](int x, int y) {
    // Bricks are 8 rows high and 16 pixels long, with odd courses shifted by 8: at x = 10 in row
    // 1, shifted is (10 + 8) % 16 = 2.
    const int row = y / 8, shifted = (x + (row % 2) * 8) % 16;
    // Mortar is the last line of each course and the last column of each brick; 32 is a multiple
    // of both 8 and 16, so the pattern lines up at the tile edges.
    const bool mortar = y % 8 == 7 || shifted == 15;
    return mortar ? Color(0.85f, 0.82f, 0.75f, 1) : Color(0.65f, 0.25f + 0.02f * row, 0.15f, 1);
  });
}

// Builds the page's frame tree and keeps raw pointers into it, which Report reads back each frame
// to count presses, update texts and write the report.
class WidgetsOnePage : public StyledGalleryPage {
 public:
  WexelFrame* Build(Font* font) override;
  void Report(GalleryReport* report) override;

 private:
  // One button with its report name; presses is counted by Report, not by the widget.
  struct CountingButton {
    std::string name;
    ButtonWidget* widget;
    int presses;
  };

  // Text with a little air around it, for boxes.
  PaddedFrame* PaddedText(const std::string& text) const {
    auto* padded = new PaddedFrame(Text(text));
    padded->SetPadding(5, 2, 5, 2);
    return padded;
  }
  WexelFrame* BuildSimpleWidgets();
  WexelFrame* BuildButtons();
  WexelFrame* BuildSliders();
  WexelFrame* BuildTable();
  void ReportSlider(GalleryReport* report, const std::string& name, FocusFrame* focus,
                    SliderFrame* slider) const;
  std::string FocusName() const;

  std::unique_ptr<Image> landscape_, bricks_;  // the frames' textures read them
  std::vector<CountingButton> buttons_;
  TextFrame* presses_ = nullptr;
  FocusFrame* horz_focus_ = nullptr;
  FocusFrame* vert_focus_ = nullptr;
  SliderFrame* horz_slider_ = nullptr;
  SliderFrame* vert_slider_ = nullptr;
  TextFrame* slider_values_ = nullptr;
  ScrollingFrame* scrolling_ = nullptr;
  // The name cell of row kPingedRow: Report pings it and tests whether it lies wholly in the
  // scrolled view.
  WexelFrame* pinged_row_ = nullptr;
  ButtonWidget* show_row_ = nullptr;
};

// The pictures are made first because the image and texture frames receive raw pointers from
// landscape_ and bricks_.
WexelFrame* WidgetsOnePage::BuildSimpleWidgets() {
  landscape_ = Landscape();
  bricks_ = Bricks();
  WexelFrame* boxes =
      Row({new SolidBoxFrame(PaddedText("Solid box"), Color(1, 0.95f, 0.7f, 1),
                             Color(0.45f, 0.3f, 0.1f, 1)),
           new SolidBoxFrame(PaddedText("No border"), Color(0.7f, 0.85f, 1, 1)),
           new HollowBoxFrame(PaddedText("Hollow box"), Color(0.7f, 0, 0, 1)),
           new InputBoxFrame(PaddedText("Input box"), gDefaultInputBoxView)});
  // Both ImageFrames read the same landscape_, scaled to two sizes; the third frame tiles bricks_.
  WexelFrame* pictures =
      Row({new RecSizeFrame(new ImageFrame(landscape_.get(), kWhite), 0.07f, 0.07f),
           new RecSizeFrame(new ImageFrame(landscape_.get(), kWhite), 0.15f, 0.12f),
           new RecSizeFrame(new TiledTextureFrame(bricks_.get(), kWhite), 0.22f, 0.12f)});
  // One arrow for each of the directions 0 to 3.
  std::vector<WexelFrame*> arrow_frames;
  for (int direction = 0; direction < 4; ++direction)
    arrow_frames.push_back(
        new RecSizeFrame(new ArrowFrame(direction, gDefaultArrowView), 0.03f, 0.04f));
  WexelFrame* windows =
      Row({new WindowFrame(PaddedText("Content of a titled window"), "A window frame",
                           gDefaultWindowView),
           new WindowFrame(PaddedText("Untitled"), gDefaultWindowView)});
  return Column({Section("Boxes", boxes), Section("A picture scaled, and one tiled", pictures),
                 Section("Arrows", Row(arrow_frames)), Section("Window frames", windows)},
                0.018f);
}

WexelFrame* WidgetsOnePage::BuildButtons() {
  // A derived key of our own: 1 on the main keys or on the key pad.
  const InputKey alpha_key = AllocateDerivedKey("Gallery alpha");
  // Both bindings feed one derived key, so either the main-row 1 or the key pad 1 presses Alpha.
  BindDerivedKey(alpha_key, InputKey('1'));
  BindDerivedKey(alpha_key, kKeyPad1);
  // The names become report prefixes such as "alpha.presses"; every count starts at 0.
  buttons_ = {{"alpha", Button("Alpha [1]", alpha_key), 0},
              {"beta", Button("Beta [B]", InputKey('b')), 0},
              {"gamma", Button("Gamma [G]", InputKey('g')), 0}};
  // Left empty here; Report writes the counts into it every frame.
  presses_ = Text("");
  std::vector<WexelFrame*> row;
  for (const CountingButton& b : buttons_) row.push_back(b.widget);
  return Section("Buttons with hot keys", Column({Row(row), presses_}, 0.008f));
}

WexelFrame* WidgetsOnePage::BuildSliders() {
  horz_slider_ = new SliderFrame(false, 10, 100, 0, gDefaultSliderView);
  vert_slider_ = new SliderFrame(true, 20, 100, 0, gDefaultSliderView);
  // Each in a focus frame of its own, so clicks and arrow keys reach it.
  horz_focus_ = new FocusFrame(horz_slider_);
  vert_focus_ = new FocusFrame(vert_slider_);
  slider_values_ = Text("");
  // Room for the widest values, so that what lies right of the text keeps
  // its place while they change.
  return Section("Sliders", Row({new RecWidthFrame(horz_focus_, 0.25f, -1),
                                 new RecHeightFrame(vert_focus_, 0.15f, -1),
                                 new MinWidthFrame(slider_values_, 0.26f, 0)}));
}

WexelFrame* WidgetsOnePage::BuildTable() {
  // Three columns and kNumRows rows; column 0 holds the name, 1 the square, 2 the square in hex.
  auto* table = new TableFrame(3, kNumRows, 0, 0.5f);
  table->SetPadding(0.018f, 0.003f);
  for (int row = 0; row < kNumRows; ++row) {
    const int n = row + 1;
    TextFrame* name = Text("Row " + std::to_string(n));
    // Row indices are 0-based and n is 1-based, so the frame kept is the one labelled "Row 150".
    if (n == kPingedRow) pinged_row_ = name;
    char hex[16];
    // The square in at least four hex digits: n = 150 gives 22500, printed "0x57E4"; the largest,
    // 200, gives "0x9C40", well within the 16-byte buffer.
    snprintf(hex, sizeof hex, "0x%04X", n * n);
    table->SetCell(0, row, name, kShare, kShare, 0, 0.5f);
    table->SetCell(1, row, Text(std::to_string(n) + "^2 = " + std::to_string(n * n)),
                   kShare, kShare, 0, 0.5f);
    table->SetCell(2, row, Text(hex, Color(0.3f, 0.3f, 0.3f, 1)), kShare, kShare, 0, 0.5f);
  }
  auto* content = new PaddedFrame(table);
  content->SetPadding(6, 4, 6, 4);
  // The white box sits between the scrolling frame and the padded table.
  scrolling_ = new ScrollingFrame(new SolidBoxFrame(content, kWhite), gDefaultSliderView);
  show_row_ = Button("Show row " + std::to_string(kPingedRow) + " [P]", InputKey('p'));

  // The show-row button goes to FillingSection with the scrolling frame.
  return FillingSection("200 rows, scrolling", scrolling_, show_row_);
}

WexelFrame* WidgetsOnePage::Build(Font* font) {
  // Stored before any builder below runs.
  font_ = font;
  WexelFrame* left =
      Column({BuildSimpleWidgets(), BuildButtons(), BuildSliders()}, 0.03f);
  return PageWindow("Widgets and scrolling", left, 0.55f, BuildTable());
}

// ---------------------------------------------------------------------------
// Following the widgets

std::string WidgetsOnePage::FocusName() const {
  // Maps the window's focus frame to a report name; the first match wins, and any frame not kept
  // by this page gives "none", as does no focus.
  const FocusFrame* focus = window()->GetFocusFrame();
  for (const CountingButton& b : buttons_)
    if (focus == b.widget) return b.name;
  if (focus == horz_focus_) return "hslider";
  if (focus == vert_focus_) return "vslider";
  if (focus == scrolling_) return "scroll";
  if (focus == show_row_) return "showrow";
  return "none";
}

void WidgetsOnePage::ReportSlider(GalleryReport* report, const std::string& name,
                                  FocusFrame* focus, SliderFrame* slider) const {
  // The slider's inner state, whose tab coordinates are relative to the slider itself.
  const DummySliderFrame* s = slider->GetSlider();
  int x1, y1, x2, y2;
  s->GetTabCoords(&x1, &y1, &x2, &y2);
  report->Set(name + ".position", s->GetPosition());
  // How far the tab can travel: with a total size of 100 and a tab of 10 this reports 90.
  report->Set(name + ".range", s->GetTotalSize() - s->GetTabSize());
  // Scroll bars pass no focus frame, so their rectangle is the slider's own.
  report->SetRect(name + ".rect", focus != nullptr ? static_cast<const WexelFrame*>(focus) : slider);
  report->SetRect(name + ".dec", s->GetDecButton());
  report->SetRect(name + ".inc", s->GetIncButton());
  // The tab's corners are offset by the slider's position to give window coordinates.
  report->Set(name + ".tab", RectOf(s->GetX() + x1, s->GetY() + y1, s->GetX() + x2, s->GetY() + y2));
}

// Runs once per window frame; button presses, the ping and the texts shown on the page are updated
// here as well as reported.
void WidgetsOnePage::Report(GalleryReport* report) {
  std::string counts;
  for (CountingButton& b : buttons_) {
    // A full press shows for exactly one frame.
    if (b.widget->GetButton()->WasFullPress()) ++b.presses;
    report->Set(b.name + ".presses", b.presses);
    report->SetRect(b.name + ".rect", b.widget);
    // Builds e.g. "Presses: alpha 2, beta 0, gamma 1".
    counts += (counts.empty() ? "Presses: " : ", ") + b.name + " " + std::to_string(b.presses);
  }
  presses_->SetText(counts);

  // Each full press adds a new ping to the row's name frame.
  if (show_row_->GetButton()->WasFullPress())
    pinged_row_->AddPing(new WexelFrame::RelativePing(pinged_row_, 0, 0, 1, 1, false));
  report->SetRect("showrow.rect", show_row_);

  ReportSlider(report, "hslider", horz_focus_, horz_slider_);
  ReportSlider(report, "vslider", vert_focus_, vert_slider_);
  slider_values_->SetText("Horizontal " + std::to_string(horz_slider_->GetSlider()->GetPosition()) +
                          ", vertical " + std::to_string(vert_slider_->GetSlider()->GetPosition()));

  const UnfocusableScrollingFrame* inner = scrolling_->GetInner();
  // The scroll offset and the visible rectangle of the inner frame, which lets a reader see which
  // rows are in view.
  report->Set("scroll.y", inner->GetScrollY());
  report->SetRect("scroll.rect", scrolling_);
  report->Set("scroll.view", ViewRectOf(inner));
  // The vertical bar may be absent, and then no "scroll.vbar" entries are written.
  if (inner->GetVertBar() != nullptr) ReportSlider(report, "scroll.vbar", nullptr, inner->GetVertBar());
  // Whole rows only count as shown.
  const bool row_visible =
      pinged_row_->GetY() >= inner->GetY() &&
      pinged_row_->GetY() + pinged_row_->GetHeight() <= inner->GetY() + inner->GetViewHeight();
  // Written as 1 or 0 under the key "row150.visible".
  report->Set("row" + std::to_string(kPingedRow) + ".visible", row_visible ? 1 : 0);
  report->Set("focus", FocusName());
  ReportHalves(report);
}

}  // namespace

// Creates the page; Build must run before Report can read any of the pointers.
std::unique_ptr<GalleryPage> MakeWidgetsOnePage() { return std::make_unique<WidgetsOnePage>(); }
