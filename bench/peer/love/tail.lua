-- Appended to every LÖVE game. Leaves after QUIT_AFTER frames, reporting
-- the CPU time of the frames after the tenth as timed inside the game and
-- the CPU time of the costliest frame after the third; with REPORT_RSS
-- set, the resident size at frame 100 and at the last one. A game's
-- update(n), when it has one, runs at the start of frame n; its own
-- figures go out through figure(name, value), and rss() gives the resident
-- size in MiB. An error ends the run instead of showing LÖVE's error screen.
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
function love.update()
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
    love.event.quit()
  end
end
function love.errorhandler(message)
  io.stderr:write(tostring(message) .. '\n')
  os.exit(1)
end
-- LÖVE 11.4's own loop but for the clear: the colour buffer only, as
-- Orvane's window clears it (LÖVE's loop clears stencil and depth too).
function love.run()
  if love.load then love.load(love.arg.parseGameArguments(arg), arg) end
  if love.timer then love.timer.step() end
  local dt = 0
  return function()
    if love.event then
      love.event.pump()
      for name, a, b, c, d, e, f in love.event.poll() do
        if name == 'quit' then
          if not love.quit or not love.quit() then return a or 0 end
        end
        love.handlers[name](a, b, c, d, e, f)
      end
    end
    if love.timer then dt = love.timer.step() end
    if love.update then love.update(dt) end
    if love.graphics and love.graphics.isActive() then
      love.graphics.origin()
      local r, g, b, a = love.graphics.getBackgroundColor()
      love.graphics.clear(r, g, b, a, false, false)
      if love.draw then love.draw() end
      love.graphics.present()
    end
    if love.timer then love.timer.sleep(0.001) end
  end
end
