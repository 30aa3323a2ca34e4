-- LÖVE: the same 1,000 changing texts in the same face, size, colour and
-- places. ROAD=print draws each with love.graphics.print, ROAD=text keeps a
-- Text object for each and sets its text every frame.
local road = os.getenv('ROAD')
local font, texts, frame = nil, {}, 0
function love.load()
  font = love.graphics.newFont('font.ttf', 24)
  love.graphics.setFont(font)
  if road == 'text' then
    for i = 1, 1000 do texts[i] = love.graphics.newText(font, '') end
  end
end
function love.draw()
  frame = frame + 1
  love.graphics.setColor(0, 0, 0, 1)
  for i = 1, 1000 do
    local s = 'text frame ' .. ((i + frame) % 1000 + 1)
    local x, y = (i % 10) * 100, math.floor(i / 10) * 7
    if road == 'text' then
      texts[i]:set(s)
      love.graphics.draw(texts[i], x, y)
    else
      love.graphics.print(s, x, y)
    end
  end
end
