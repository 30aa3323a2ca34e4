// Pings: requests that a rectangle of a frame be made visible. A ping is
// queued process-wide and resolved by its frame's window once per window
// frame, after layout: it climbs the tree one parent at a time, and each
// ancestor may react (scrolling frames scroll) before passing it on.
#pragma once

#include "Wexel/List.h"
#include "Wexel/frames/WexelFrameBase.h"

class WexelFrame::Ping {
 public:
  Ping(WexelFrame* frame, bool center) : frame(frame), center(center) {}
  virtual ~Ping() = default;

  // The rectangle in the frame's own coordinates, inclusive corners.
  virtual void GetCoords(int* x1, int* y1, int* x2, int* y2) const = 0;

  WexelFrame* frame;
  bool center;  // centre the rectangle when it is scrolled into view
};

class WexelFrame::AbsolutePing : public WexelFrame::Ping {
 public:
  AbsolutePing(WexelFrame* frame, int x1, int y1, int x2, int y2, bool center)
      : Ping(frame, center), x1(x1), y1(y1), x2(x2), y2(y2) {}
  void GetCoords(int* out_x1, int* out_y1, int* out_x2, int* out_y2) const override;

  int x1, y1, x2, y2;
};

// Fractions of the frame's size when the ping is resolved; (0, 0, 1, 1) is
// the whole frame.
class WexelFrame::RelativePing : public WexelFrame::Ping {
 public:
  RelativePing(WexelFrame* frame, float x1, float y1, float x2, float y2, bool center)
      : Ping(frame, center), x1(x1), y1(y1), x2(x2), y2(y2) {}
  void GetCoords(int* out_x1, int* out_y1, int* out_x2, int* out_y2) const override;

  float x1, y1, x2, y2;
};

// Every window's pending pings, in queue order. Owns the pings in it.
extern List<WexelFrame::Ping*>& gPendingPings;
