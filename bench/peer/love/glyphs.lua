-- LÖVE: the same 94 one-glyph texts in the same face at the same ink size
-- (Orvane's N-pixel renderer sets the em to 1.25 N pixels), made and drawn
-- as Orvane's are, their ink on the same pixels: Orvane puts a text's first
-- glyph's left edge at x and the top of its tallest glyph at y, LÖVE the pen
-- at x and the font's ascent line at y (at 800 px that lowers every glyph
-- by 129 rows, and a third of the ink fell below the window).
local px, one_a_frame = tonumber(os.getenv('GLYPH_PX')), os.getenv('ONE_A_FRAME') == '1'
local made = 0
local shift_x, shift_y = {}, 0
function love.load()
  local font = love.graphics.newFont('font.ttf', px * 1.25)
  love.graphics.setFont(font)
  -- Measured with a rasterizer of their own, freed at once: its glyph
  -- bitmaps are no part of the workload's memory.
  local rasterizer = love.font.newRasterizer('font.ttf', px * 1.25)
  local tallest = 0
  for c = 33, 126 do
    local glyph = rasterizer:getGlyphData(string.char(c))
    local bearing_x, bearing_y = glyph:getBearing()
    glyph:release()
    shift_x[c] = -bearing_x
    tallest = math.max(tallest, bearing_y)
  end
  rasterizer:release()
  shift_y = tallest - font:getAscent()
end
function love.draw()
  love.graphics.setColor(0, 0, 0, 1)
  made = one_a_frame and math.min(made + 1, 94) or 94
  for i = 1, made do
    love.graphics.print(string.char(32 + i), (i % 10) * 100 + shift_x[32 + i],
                        math.floor(i / 10) * 70 + shift_y)
  end
end
