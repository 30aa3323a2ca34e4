-- LÖVE: the same 1,000 texts, in the same face at the same ink height
-- (Orvane's 19-pixel renderer sets the em to 23.75 pixels), same colour
-- and places. ROAD=print draws each with love.graphics.print, ROAD=text
-- keeps a Text object for each, as Orvane keeps its frames.
local road = os.getenv('ROAD')
local texts = {}
function love.load()
  local font = love.graphics.newFont('font.ttf', 24)
  love.graphics.setFont(font)
  for i = 1, 1000 do
    texts[i] = 'text frame ' .. i
    if road == 'text' then texts[i] = love.graphics.newText(font, texts[i]) end
  end
end
function love.draw()
  love.graphics.setColor(0, 0, 0, 1)
  for i = 1, 1000 do
    local x, y = (i % 10) * 100, math.floor(i / 10) * 7
    if road == 'text' then
      love.graphics.draw(texts[i], x, y)
    else
      love.graphics.print(texts[i], x, y)
    end
  end
end
