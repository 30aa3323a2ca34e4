-- Appended to every Orvane game: leave after QUIT_AFTER frames; with
-- REPORT_RSS set, report the resident size at frame 100 and at the last one.
function fuckshit() return '' end
local quit_after, report_rss, n = tonumber(os.getenv('QUIT_AFTER')), os.getenv('REPORT_RSS'), 0
local function report(frame)
  local f = io.open('/proc/self/statm')
  local pages = tonumber(f:read('*l'):match('^%d+ (%d+)'))
  f:close()
  io.stderr:write(string.format('rss %d %.1f\n', frame, pages * 4096 / 1048576))
end
function UI_Loop()
  n = n + 1
  if report_rss and (n == 100 or n == quit_after) then report(n) end
  if n >= quit_after then TriggerExit() end
end
