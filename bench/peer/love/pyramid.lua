-- LÖVE: the same pyramid in love.physics (one metre a unit), stepped alike:
-- World:update at 1/60 s with 8 velocity and 3 position iterations once a
-- frame, every body's position read after each step.
local world, bodies = nil, {}
function love.load()
  love.physics.setMeter(1)
  world = love.physics.newWorld(0, -10, true)
  local ground = love.physics.newBody(world, 0, 0, 'static')
  love.physics.newFixture(ground, love.physics.newRectangleShape(0, -0.5, 80, 1, 0), 0)
  local box = love.physics.newRectangleShape(1, 1)
  for row = 0, 19 do
    for column = row, 19 do
      local body = love.physics.newBody(world, -7 + row * 0.5625 + (column - row) * 1.125,
                                        0.75 + row * 1.25, 'dynamic')
      love.physics.newFixture(body, box, 5)
      bodies[#bodies + 1] = body
    end
  end
end
-- The step and the reads are timed by themselves too, from frame 10 on.
local sum, spent, steps = 0, 0, 0
function update(n)
  local start = os.clock()
  world:update(1 / 60, 8, 3)
  for i = 1, #bodies do
    local x, y = bodies[i]:getPosition()
    sum = sum + x + y
  end
  if n >= 10 then spent, steps = spent + os.clock() - start, steps + 1 end
  if n == tonumber(os.getenv('QUIT_AFTER')) then figure('step_cpu_ms', spent * 1e3 / steps) end
end
