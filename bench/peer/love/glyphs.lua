-- LÖVE: the same 94 one-glyph texts in the same face at the same ink size
-- (Orvane's N-pixel renderer sets the em to 1.25 N pixels), made and drawn
-- as Orvane's are.
local px, one_a_frame = tonumber(os.getenv('GLYPH_PX')), os.getenv('ONE_A_FRAME') == '1'
local made = 0
function love.load()
  love.graphics.setFont(love.graphics.newFont('font.ttf', px * 1.25))
end
function love.draw()
  love.graphics.setColor(0, 0, 0, 1)
  made = one_a_frame and math.min(made + 1, 94) or 94
  for i = 1, made do
    love.graphics.print(string.char(32 + i), (i % 10) * 100, math.floor(i / 10) * 70)
  end
end
