-- LÖVE: the same 10,000 quads of QUAD_PX pixels with the same 16x16
-- picture at the same places every frame, filtered as Orvane draws its
-- textures (linear when minified, nearest when magnified), blended as LÖVE
-- starts. ROAD=draw draws each with love.graphics.draw; ROAD=batch draws
-- them all from a SpriteBatch filled once.
local road, px = os.getenv('ROAD'), tonumber(os.getenv('QUAD_PX'))
local tile, batch, xs, ys = nil, nil, {}, {}
function love.load()
  tile = love.graphics.newImage('tile.png')
  tile:setFilter('linear', 'nearest')
  for i = 0, 9999 do xs[i], ys[i] = (i % 100) * 10, math.floor(i / 100) * 7 end
  if road == 'batch' then
    batch = love.graphics.newSpriteBatch(tile, 10000, 'static')
    for i = 0, 9999 do batch:add(xs[i], ys[i], 0, px / 16) end
  end
end
function love.draw()
  love.graphics.setColor(1, 1, 1, 1)
  if road == 'batch' then
    love.graphics.draw(batch)
  else
    local draw, scale = love.graphics.draw, px / 16
    for i = 0, 9999 do draw(tile, xs[i], ys[i], 0, scale) end
  end
end
