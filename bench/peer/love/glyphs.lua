-- LÖVE: the same 94 one-glyph texts in the same face at the same ink size
-- (Orvane's N-pixel renderer sets the em to 1.25 N pixels), made and drawn
-- as Orvane's are (from the fifth frame on), their ink on the same pixels (shifts measured before the
-- timed run, bearings.lua). ROAD=print draws each with
-- love.graphics.print, ROAD=text keeps a Text object for each, made
-- when its glyph first shows, as Orvane's text frames are.
local px, one_a_frame = tonumber(os.getenv('GLYPH_PX')), os.getenv('ONE_A_FRAME') == '1'
local road = os.getenv('ROAD')
local shift = dofile(os.getenv('BEARINGS'))[tostring(px * 1.25)]
local font
local made, texts, frame = 0, {}, 0
function love.load()
  font = love.graphics.newFont('font.ttf', px * 1.25)
  love.graphics.setFont(font)
end
function love.draw()
  frame = frame + 1
  if frame < 5 then return end
  love.graphics.setColor(0, 0, 0, 1)
  made = one_a_frame and math.min(made + 1, 94) or 94
  for i = 1, made do
    local c = 32 + i
    local x, y = (i % 10) * 100 + shift.x[c], math.floor(i / 10) * 70 + shift.y
    if road == 'text' then
      texts[i] = texts[i] or love.graphics.newText(font, string.char(c))
      love.graphics.draw(texts[i], x, y)
    else
      love.graphics.print(string.char(c), x, y)
    end
  end
end
