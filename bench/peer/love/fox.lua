-- LÖVE: the same 100 texts, a font per size at Orvane's em (1.25 times its
-- pixel size), drawn every frame, their ink on Orvane's pixels (shifts
-- measured before the timed run, bearings.lua). ROAD=print draws each
-- with love.graphics.print, ROAD=text keeps a Text object for each.
local road = os.getenv('ROAD')
local line = 'The quick brown fox jumps over 0123456789'
local shifts = dofile(os.getenv('BEARINGS'))
local fonts, texts, places = {}, {}, {}
function love.load()
  for i = 1, 100 do
    local em = (462 + i) * 1.25
    fonts[i] = love.graphics.newFont('font.ttf', em)
    local shift = shifts[tostring(em)]
    places[i] = { (i % 10) * 90 + shift.x[line:byte(1)], (i % 7) * 60 + shift.y }
    if road == 'text' then texts[i] = love.graphics.newText(fonts[i], line) end
  end
end
function love.draw()
  love.graphics.setColor(0, 0, 0, 1)
  for i = 1, 100 do
    if road == 'text' then
      love.graphics.draw(texts[i], places[i][1], places[i][2])
    else
      love.graphics.setFont(fonts[i])
      love.graphics.print(line, places[i][1], places[i][2])
    end
  end
end
