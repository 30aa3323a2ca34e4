-- Appended to every LÖVE game: leave after QUIT_AFTER frames; with
-- REPORT_RSS set, report the resident size at frame 100 and at the last one.
-- An error ends the run instead of showing LÖVE's error screen.
local quit_after, report_rss, n = tonumber(os.getenv('QUIT_AFTER')), os.getenv('REPORT_RSS'), 0
local function report(frame)
  local f = io.open('/proc/self/statm')
  local pages = tonumber(f:read('*l'):match('^%d+ (%d+)'))
  f:close()
  io.stderr:write(string.format('rss %d %.1f\n', frame, pages * 4096 / 1048576))
end
function love.update()
  n = n + 1
  if report_rss and (n == 100 or n == quit_after) then report(n) end
  if n >= quit_after then love.event.quit() end
end
function love.errorhandler(message)
  io.stderr:write(tostring(message) .. '\n')
  os.exit(1)
end
