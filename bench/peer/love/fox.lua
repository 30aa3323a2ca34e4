-- LÖVE: the same 100 texts, a font per size at Orvane's em (1.25 times its
-- pixel size), drawn every frame.
local fonts = {}
function love.load()
  for i = 1, 100 do fonts[i] = love.graphics.newFont('font.ttf', (462 + i) * 1.25) end
end
function love.draw()
  love.graphics.setColor(0, 0, 0, 1)
  for i = 1, 100 do
    love.graphics.setFont(fonts[i])
    love.graphics.print('The quick brown fox jumps over 0123456789', (i % 10) * 90, (i % 7) * 60)
  end
end
