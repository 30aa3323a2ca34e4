-- Appended to every Orvane game. Leaves after QUIT_AFTER frames, reporting
-- the CPU time of the frames after the tenth as timed inside the game and
-- the CPU time of the costliest frame after the third; with REPORT_RSS
-- set, the resident size at frame 100 and at the last one. A game's
-- update(n), when it has one, runs at the start of frame n (in UI_Loop,
-- after that frame's render); its own figures go out through
-- figure(name, value), and rss() gives the resident size in MiB. What the
-- engine calls and the game leaves out does nothing.
generic_wrap = generic_wrap or function(f, ...) return f(...) end
wrap_init = wrap_init or function() end
render = render or function() end
gcstep = gcstep or function() end
function fuckshit() return '' end
local quit_after, report_rss, n = tonumber(os.getenv('QUIT_AFTER')), os.getenv('REPORT_RSS'), 0
local clock_at_10, last_clock, slowest = nil, 0, 0
function figure(name, value)
  io.stderr:write(string.format('%s %.4f\n', name, value))
end
function rss()
  local f = io.open('/proc/self/statm')
  local pages = tonumber(f:read('*l'):match('^%d+ (%d+)'))
  f:close()
  return pages * 4096 / 1048576
end
function UI_Loop()
  n = n + 1
  if update then update(n) end
  if report_rss and (n == 100 or n == quit_after) then
    io.stderr:write(string.format('rss %d %.1f\n', n, rss()))
  end
  local clock = os.clock()
  if n > 3 then slowest = math.max(slowest, clock - last_clock) end
  last_clock = clock
  if n == 10 then clock_at_10 = clock end
  if n >= quit_after then
    if clock_at_10 then figure('frame_cpu_ms', (clock - clock_at_10) * 1e3 / (n - 10)) end
    figure('slowest_frame_cpu_ms', slowest * 1e3)
    TriggerExit()
  end
end
