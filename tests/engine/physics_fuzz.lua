-- A game that feeds random numbers, NaN and infinities into every
-- constructor, property and method of the physics module b2, each call under
-- pcall, and steps its worlds between them. It keeps to objects that exist
-- (using a destroyed one ends the process by design), so the process must
-- live to print its summary: the calls made, the calls refused, and any
-- error that is neither a refusal of b2, nor of a number that an integer
-- cannot hold, nor one of luabind's. FUZZ_SEED and
-- FUZZ_ROUNDS explore further by hand.

function generic_wrap(f, ...) return f(...) end
function fuckshit() return '' end
function render() end
function gcstep() end

local ROUNDS = tonumber(os.getenv('FUZZ_ROUNDS') or '') or 10000
math.randomseed(tonumber(os.getenv('FUZZ_SEED') or '') or 17)

local special = {0 / 0, -(0 / 0), 1 / 0, -1 / 0, 0, -0.0, 1e-45, 1e-39, 1e-300, 1e300,
                 2 ^ 31, -2 ^ 31, 2 ^ 53, 3.5, -1, 1, 2, 8, 9, 1000, 1001, 1e6, 1e6 + 1,
                 1e-5, 1 / 60, 65536, 65537, 1e20, 1e30, 1e38, -3e38}

local function number()
  local r = math.random()
  if r < 0.3 then return special[math.random(#special)] end
  if r < 0.6 then return (math.random() - 0.5) * 20 end
  if r < 0.8 then return (math.random() - 0.5) * 10 ^ math.random(-12, 12) end
  return math.random(-3, 10)
end
local function vec() return b2.Vec2(number(), number()) end
local function pick(list) if #list > 0 then return list[math.random(#list)] end end
local function remove(list, item)
  for i, v in ipairs(list) do if v == item then table.remove(list, i) return end end
end

-- What exists: worlds, and per world its bodies with their fixtures.
local worlds, bodies, shapes, fixture_defs, joint_defs, arrays = {}, {}, {}, {}, {}, {}
local calls, refused, unexpected = 0, 0, {}

local function try(f, ...)
  calls = calls + 1
  local ok, err = pcall(f, ...)
  if ok then return true end
  refused = refused + 1
  err = tostring(err)
  if not (err:find(': b2%.') or err:find(": bad argument #%d+ to '[%w_]+' %(") or err:find('^Ambiguous')
          or err:find("'[%w_]+' takes [%d or]+ argument%(s%), not %d+")
          or err:find("property '%w+' is read only") or err:find(": bad value for property '%w+' %(")
          or err:find(': number from %-%d+ to %d+ expected, got ')) then
    unexpected[#unexpected + 1] = err
  end
  return false
end

local function new_shape()
  if math.random() < 0.5 then
    local s = b2.PolygonShape()
    local r = math.random(3)
    if r == 1 then try(function() s:SetAsBox(number(), number()) end)
    elseif r == 2 then try(function() s:SetAsBox(number(), number(), vec(), number()) end)
    else
      local a = pick(arrays)
      if a then try(function() s:Set(a) end) end
    end
    return s
  end
  local c = b2.CircleShape()
  try(function() c.m_radius = number() end)
  try(function() c.m_p = vec() end)
  if math.random() < 0.3 then try(function() c.m_p.x = number() end) end
  return c
end

local actions = {
  function()  -- a world
    local ok, w = pcall(b2.World, vec(), math.random() < 0.5)
    calls = calls + 1
    if ok then worlds[#worlds + 1] = w bodies[w] = {} else refused = refused + 1 end
    if #worlds > 4 then
      local gone = table.remove(worlds, 1)
      bodies[gone] = nil
    end
  end,
  function()  -- a body
    local w = pick(worlds)
    if not w then return end
    local d = b2.BodyDef()
    try(function() d.type = number() end)
    if math.random() < 0.5 then d.type = b2.BodyDef.dynamicBody end
    try(function() d.position = vec() end)
    try(function() d.position.y = number() end)
    try(function()
      local b = w:CreateBody(d)
      local list = bodies[w]
      list[#list + 1] = {body = b, fixtures = {}}
      if #list > 30 then w:DestroyBody(table.remove(list, 1).body) end
    end)
  end,
  function()  -- a fixture from a shape, with or without a density
    local w = pick(worlds)
    local entry = w and pick(bodies[w])
    if not entry then return end
    local s = new_shape()
    shapes[#shapes + 1] = s
    if #shapes > 20 then table.remove(shapes, 1) end
    try(function()
      local f
      if math.random() < 0.3 then f = entry.body:CreateFixture(s)
      else f = entry.body:CreateFixture(s, number()) end
      entry.fixtures[#entry.fixtures + 1] = f
    end)
  end,
  function()  -- a fixture from a definition
    local w = pick(worlds)
    local entry = w and pick(bodies[w])
    if not entry then return end
    local d = b2.FixtureDef()
    d.shape = pick(shapes) or new_shape()
    try(function() d.density = number() end)
    try(function() d.friction = number() end)
    try(function() d.filter.maskBits = number() end)
    try(function() d.filter.groupIndex = number() end)
    try(function() d.filter.categoryBits = number() end)
    fixture_defs[#fixture_defs + 1] = d
    if #fixture_defs > 10 then table.remove(fixture_defs, 1) end
    local def = pick(fixture_defs)
    if def.shape then
      try(function() entry.fixtures[#entry.fixtures + 1] = entry.body:CreateFixture(def) end)
    end
  end,
  function()  -- destroy a fixture of its own body
    local w = pick(worlds)
    local entry = w and pick(bodies[w])
    local f = entry and pick(entry.fixtures)
    if f and try(function() entry.body:DestroyFixture(f) end) then remove(entry.fixtures, f) end
  end,
  function()  -- destroy a body of its own world
    local w = pick(worlds)
    local entry = w and pick(bodies[w])
    if entry and try(function() w:DestroyBody(entry.body) end) then remove(bodies[w], entry) end
  end,
  function()  -- the body's properties
    local w = pick(worlds)
    local entry = w and pick(bodies[w])
    if not entry then return end
    local b = entry.body
    try(function() b.linearvelocity = vec() end)
    try(function() b.angularvelocity = number() end)
    try(function() b.awake = math.random() < 0.5 end)
    try(function()
      local p, v = b.position, b.linearvelocity
      return p.x + p.y + v.x + v.y + b.angle + b.angularvelocity + p:Length()
    end)
    try(function() b.position.x = number() end)
    try(function() b.position = vec() end)
  end,
  function()  -- a joint between two bodies of one world
    local w = pick(worlds)
    local a, b = w and pick(bodies[w]), w and pick(bodies[w])
    if not (a and b) then return end
    local j = b2.RevoluteJointDef()
    if a ~= b and try(function() j:Initialize(a.body, b.body, vec()) end) then
      try(function() w:CreateJoint(j) end)
    end
  end,
  function()  -- steps, mostly sane ones
    local w = pick(worlds)
    if not w then return end
    if math.random() < 0.7 then
      try(function() w:Step(1 / 60, 8, 3) end)
    else
      try(function() w:Step(number(), number(), number()) end)
    end
    if math.random() < 0.1 then try(function() w:ClearForces() end) end
  end,
  function()  -- vectors and arrays
    local v = vec()
    try(function() return v:Length() + v:LengthSquared() + v:Normalize() end)
    try(function() return tostring(v) end)
    try(function() v.x, v.y = number(), number() end)
    local ok, a = pcall(b2.Vec2Array, number())
    calls = calls + 1
    if ok then
      arrays[#arrays + 1] = a
      if #arrays > 10 then table.remove(arrays, 1) end
    else
      refused = refused + 1
    end
    local array = pick(arrays)
    if array then
      for i = 1, math.random(0, 9) do
        try(function() local e = array:element(number()) e.x, e.y = number(), number() end)
        try(function() local e = array:element(i) e.x, e.y = number(), number() end)
      end
    end
  end,
  function()  -- text forms, and the collector
    for _, w in ipairs(worlds) do
      try(function() return tostring(w) end)
      for _, entry in ipairs(bodies[w]) do
        try(function() return tostring(entry.body) .. tostring(pick(entry.fixtures) or '') end)
      end
    end
    if math.random() < 0.2 then collectgarbage() end
  end,
}

function wrap_init()
  for round = 1, ROUNDS do pick(actions)() end
  -- Every world steps a while with whatever it holds.
  for _, w in ipairs(worlds) do
    for i = 1, 120 do try(function() w:Step(1 / 60, 8, 3) end) end
  end
  print(string.format('fuzz: %d calls, %d refused, %d unexpected', calls, refused, #unexpected))
  for i = 1, math.min(#unexpected, 10) do print('unexpected: ' .. unexpected[i]) end
end

function UI_Loop() TriggerExit() end
