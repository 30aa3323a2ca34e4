// The application's one window as the rest of the library sees it.
#pragma once

#include "Wexel/WexelFrameBase.h"

class WexelWindow {
 public:
  WexelWindow();
  ~WexelWindow();
  WexelWindow(const WexelWindow&) = delete;
  WexelWindow& operator=(const WexelWindow&) = delete;

  // ---- Pings (Ping.cpp) ----
  // Resolves at once while the ping's window is dispatching; queues otherwise.
  static void QueuePing(WexelFrame::Ping* ping);
  // Hands the rectangle to the frame's parent, then deletes the ping.
  static void ResolvePing(WexelFrame::Ping* ping);
  // Deletes every pending ping of frame.
  static void RemovePings(const WexelFrame* frame);
  // Resolves this window's pending pings and drops those of detached frames.
  void DispatchPings();

 private:
  bool is_resolving_pings_;
};
