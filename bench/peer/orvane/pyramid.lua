-- Orvane: a pyramid of 20 rows (210 boxes of 1 m, density 5) on a static
-- ground, gravity 10 m/s², bodies may sleep; stepped once a frame at 1/60 s
-- with 8 velocity and 3 position iterations, every body's position read
-- after each step, as a game that draws them would.
local world, bodies = nil, {}
function wrap_init()
  world = b2.World(b2.Vec2(0, -10), true)
  local ground = world:CreateBody(b2.BodyDef())
  local floor = b2.PolygonShape()
  floor:SetAsBox(40, 0.5, b2.Vec2(0, -0.5), 0)
  ground:CreateFixture(floor, 0)
  local box = b2.PolygonShape()
  box:SetAsBox(0.5, 0.5)
  local def = b2.BodyDef()
  def.type = b2.BodyDef.dynamicBody
  for row = 0, 19 do
    for column = row, 19 do
      def.position = b2.Vec2(-7 + row * 0.5625 + (column - row) * 1.125, 0.75 + row * 1.25)
      local body = world:CreateBody(def)
      body:CreateFixture(box, 5)
      bodies[#bodies + 1] = body
    end
  end
end
-- The step and the reads are timed by themselves too, from frame 10 on.
local sum, spent, steps = 0, 0, 0
function update(n)
  local start = os.clock()
  world:Step(1 / 60, 8, 3)
  for i = 1, #bodies do
    local p = bodies[i].position
    sum = sum + p.x + p.y
  end
  if n >= 10 then spent, steps = spent + os.clock() - start, steps + 1 end
  if n == tonumber(os.getenv('QUIT_AFTER')) then figure('step_cpu_ms', spent * 1e3 / steps) end
end
