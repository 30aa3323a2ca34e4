-- LÖVE, before the timed runs: where each size's ink lies, for the games
-- that put their ink on Orvane's pixels (Orvane puts a text's first glyph's
-- left edge at x and the top of its tallest glyph at y, LÖVE the pen at x
-- and the font's ascent line at y). For each of Orvane's pixel sizes in
-- BEARING_SIZES (the em 1.25 times that) it writes to BEARINGS_OUT the
-- shift of every code from 33 to 126 and the shift down, as a Lua table
-- the games load, keyed by the em size.
function love.load()
  local out = assert(io.open(os.getenv('BEARINGS_OUT'), 'w'))
  out:write('return {\n')
  for px in os.getenv('BEARING_SIZES'):gmatch('%S+') do
    local em = tonumber(px) * 1.25
    local rasterizer = love.font.newRasterizer('font.ttf', em)
    local font = love.graphics.newFont('font.ttf', em)
    local tallest, x = 0, {}
    for c = 33, 126 do
      local glyph = rasterizer:getGlyphData(string.char(c))
      local bearing_x, bearing_y = glyph:getBearing()
      glyph:release()
      x[#x + 1] = string.format('[%d] = %d', c, -bearing_x)
      tallest = math.max(tallest, bearing_y)
    end
    out:write(string.format('  [%q] = { y = %d, x = { %s } },\n', tostring(em), tallest - font:getAscent(),
                            table.concat(x, ', ')))
    font:release()
    rasterizer:release()
  end
  out:write('}\n')
  out:close()
  love.event.quit()
end
function love.errorhandler(message)
  io.stderr:write(tostring(message) .. '\n')
  os.exit(1)
end
