-- Appended to every LÖVE game: leave after QUIT_AFTER frames, reporting the
-- CPU time of the frames after the tenth as timed inside the game and the
-- CPU time of the costliest frame after the third; with
-- REPORT_RSS set, report the resident size at frame 100 and at the last one.
-- An error ends the run instead of showing LÖVE's error screen.
local quit_after, report_rss, n = tonumber(os.getenv('QUIT_AFTER')), os.getenv('REPORT_RSS'), 0
local clock_at_10, last_clock, slowest = nil, 0, 0
local function report(frame)
  local f = io.open('/proc/self/statm')
  local pages = tonumber(f:read('*l'):match('^%d+ (%d+)'))
  f:close()
  io.stderr:write(string.format('rss %d %.1f\n', frame, pages * 4096 / 1048576))
end
function love.update()
  n = n + 1
  if report_rss and (n == 100 or n == quit_after) then report(n) end
  local clock = os.clock()
  if n > 3 then slowest = math.max(slowest, clock - last_clock) end
  last_clock = clock
  if n == 10 then clock_at_10 = clock end
  if n >= quit_after then
    if clock_at_10 then
      io.stderr:write(string.format('frame_cpu_ms %.4f\n', (clock - clock_at_10) * 1e3 / (n - 10)))
    end
    io.stderr:write(string.format('slowest_frame_cpu_ms %.2f\n', slowest * 1e3))
    love.event.quit()
  end
end
function love.errorhandler(message)
  io.stderr:write(tostring(message) .. '\n')
  os.exit(1)
end
