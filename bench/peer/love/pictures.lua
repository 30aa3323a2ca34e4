-- LÖVE: the same ten pictures loaded in the second frame and drawn at 100
-- pixels square every frame, dropped and collected in the twentieth, with
-- the same two reports.
local pictures = {}
function update(n)
  if n == 2 then
    for i = 1, 10 do pictures[i] = love.graphics.newImage('picture' .. i .. '.png') end
  elseif n == 10 then
    figure('held_MiB', rss())
  elseif n == 20 then
    pictures = {}
    collectgarbage('collect')
    collectgarbage('collect')
  elseif n == tonumber(os.getenv('QUIT_AFTER')) then
    figure('dropped_MiB', rss())
  end
end
function love.draw()
  love.graphics.setColor(1, 1, 1, 1)
  for i, p in pairs(pictures) do love.graphics.draw(p, i * 10, 0, 0, 100 / 2000) end
end
