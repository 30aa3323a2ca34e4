#include "Wexel/frames/Ping.h"

#include "Wexel/WexelWindow.h"

// Never destroyed: frames may still be deleted (and drop their pings) while
// static objects are torn down at exit.
List<WexelFrame::Ping*>& gPendingPings = *new List<WexelFrame::Ping*>;

void WexelFrame::AbsolutePing::GetCoords(int* out_x1, int* out_y1, int* out_x2,
                                         int* out_y2) const {
  *out_x1 = x1;
  *out_y1 = y1;
  *out_x2 = x2;
  *out_y2 = y2;
}

void WexelFrame::RelativePing::GetCoords(int* out_x1, int* out_y1, int* out_x2,
                                         int* out_y2) const {
  int width = frame->GetWidth();
  int height = frame->GetHeight();
  *out_x1 = static_cast<int>(width * x1);
  *out_y1 = static_cast<int>(height * y1);
  *out_x2 = static_cast<int>((width - 1) * x2);
  *out_y2 = static_cast<int>((height - 1) * y2);
}

void WexelWindow::QueuePing(WexelFrame::Ping* ping) {
  WexelWindow* window = ping->frame->GetWindow();
  if (window != nullptr && window->is_resolving_pings_) {
    ResolvePing(ping);
  } else {
    gPendingPings.push_back(ping);
  }
}

void WexelWindow::ResolvePing(WexelFrame::Ping* ping) {
  WexelFrame* frame = ping->frame;
  WexelFrame* parent = frame->GetParent();
  if (parent != nullptr) {
    int x1, y1, x2, y2;
    ping->GetCoords(&x1, &y1, &x2, &y2);
    int dx = frame->GetX() - parent->GetX();
    int dy = frame->GetY() - parent->GetY();
    parent->HandleChildPing(frame, x1 + dx, y1 + dy, x2 + dx, y2 + dy, ping->center);
  }
  delete ping;
}

void WexelWindow::RemovePings(const WexelFrame* frame) {
  for (ListId id = gPendingPings.first(); id != 0;) {
    ListId next = gPendingPings.next(id);
    if (gPendingPings[id]->frame == frame) {
      delete gPendingPings[id];
      gPendingPings.erase(id);
    }
    id = next;
  }
}

void WexelWindow::DispatchPings() {
  is_resolving_pings_ = true;
  for (ListId id = gPendingPings.first(); id != 0;) {
    // Resolving calls out into frames, which may queue or drop pings: the
    // current one leaves the queue first, and the walk goes on from the next.
    ListId next = gPendingPings.next(id);
    WexelFrame::Ping* ping = gPendingPings[id];
    WexelWindow* window = ping->frame->GetWindow();
    if (window == this) {
      gPendingPings.erase(id);
      ResolvePing(ping);
    } else if (window == nullptr) {
      gPendingPings.erase(id);
      delete ping;
    }
    id = next;
  }
  is_resolving_pings_ = false;
}
