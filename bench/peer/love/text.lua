-- LÖVE: the same 1,000 texts, in the same face at the same ink height
-- (Orvane's 19-pixel renderer sets the em to 23.75 pixels), same colour
-- and places.
local texts = {}
function love.load()
  love.graphics.setFont(love.graphics.newFont('font.ttf', 24))
  for i = 1, 1000 do texts[i] = 'text frame ' .. i end
end
function love.draw()
  love.graphics.setColor(0, 0, 0, 1)
  for i = 1, 1000 do love.graphics.print(texts[i], (i % 10) * 100, math.floor(i / 10) * 7) end
end
