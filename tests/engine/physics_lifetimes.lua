-- A game that uses the physics module b2 at random but always legally, for
-- the lifetimes of its objects: it makes worlds, bodies, fixtures and joints,
-- reads positions and keeps the views, drops wrappers and views, destroys
-- fixtures and bodies, drops whole worlds, collects, and leaves whatever is
-- left to the close of the state: first through an F12 reload (PressF12, which
-- the test defines), then at the exit. Everything it reads back must match
-- what it knows; it counts what does not. SEED is set by the test (FUZZ_SEED
-- and FUZZ_ROUNDS explore further by hand). Nothing it does depends on an
-- address, so a seed plays the same game every time.

function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function render() end
function gcstep() end

local ROUNDS = tonumber(os.getenv('FUZZ_ROUNDS') or '') or 1500
local FRAMES = 5  -- the rounds of a state are spread over its first frames
local seed = tonumber(os.getenv('FUZZ_SEED') or '') or SEED or 1

local reloaded = false
function fuckshit() return 'played' end
function de_fuckshit(s) reloaded = s == 'played' end

local function pick(list) if #list > 0 then return list[math.random(#list)] end end
local function take(list) if #list > 0 then return table.remove(list, math.random(#list)) end end
local function remove(list, item)
  for i, v in ipairs(list) do if v == item then table.remove(list, i) return end end
end

-- What exists. A world: {world, bodies, views, orphans}; a body entry:
-- {body, id, fixtures, static, x, y}; a kept view: {view, entry}. Orphans are
-- views of bodies whose wrapper the game dropped: the body lives on in its
-- world, and so may the view.
local worlds = {}
-- Wrappers of destroyed bodies and fixtures, and what the game held in a
-- world it dropped: wrappers that must read as gone once it is collected.
local gone, dropped = {}, {}
local counts, mismatches, refused, next_id = {}, {}, 0, 0

local function count(what) counts[what] = (counts[what] or 0) + 1 end
local function mismatch(text)
  count('mismatches')
  if #mismatches < 10 then mismatches[#mismatches + 1] = text end
end

-- A request that b2 may refuse (a Lua error, nothing changed); anything
-- else that goes wrong is a mismatch.
local function legal(f, ...)
  local ok, err = pcall(f, ...)
  if ok then return true end
  err = tostring(err)
  if err:find(': b2%.') then refused = refused + 1 else mismatch('error: ' .. err) end
  return false
end

local function near(a, b) return math.abs(a - b) <= 1e-6 * (1 + math.abs(b)) end

-- Reads the body's position and checks it against the kept views and what
-- the game knows; gives the view.
local function read(entry)
  local b = entry.body
  local p = b.position
  if not rawequal(p, b.position) then mismatch('a second read gave another view') end
  if b.tag ~= entry.id then mismatch('own field ' .. tostring(b.tag) .. ' for ' .. entry.id) end
  if tostring(b):find(' 0%]$') then mismatch('live body prints as gone') end
  if entry.static and not (near(p.x, entry.x) and near(p.y, entry.y)) then
    mismatch(string.format('static body %d at (%g, %g), not (%g, %g)', entry.id, p.x, p.y,
                           entry.x, entry.y))
  end
  return p
end

local function check_view(kept)
  local p, entry = kept.view, kept.entry
  if entry.static and not (near(p.x, entry.x) and near(p.y, entry.y)) then
    mismatch('kept view of static body ' .. entry.id .. ' moved')
  elseif not (p.x == p.x and p.y == p.y) then
    mismatch('kept view reads NaN')
  end
end

local function new_shape()
  local r = math.random(4)
  if r == 1 then
    local s = b2.PolygonShape()
    s:SetAsBox(0.2 + math.random() * 2, 0.2 + math.random() * 2)
    return s
  elseif r == 2 then
    local s = b2.PolygonShape()
    s:SetAsBox(0.2 + math.random(), 0.2 + math.random(),
               b2.Vec2(math.random(-3, 3), math.random(-3, 3)), math.random() * 6)
    return s
  elseif r == 3 then
    local a, h = b2.Vec2Array(4), 0.2 + math.random()
    local corners = {{-h, -h}, {h, -h}, {h, h}, {-h, h}}
    for i, c in ipairs(corners) do
      local e = a:element(i)
      e.x, e.y = c[1], c[2]
    end
    local s = b2.PolygonShape()
    s:Set(a)
    return s
  end
  local c = b2.CircleShape()
  -- Radii without area too: such a fixture adds no mass.
  local radii = {0, 1e-25, 0.3, 1}
  c.m_radius = radii[math.random(#radii)]
  c.m_p.x, c.m_p.y = math.random(-2, 2), math.random(-2, 2)
  return c
end

-- Forgets a body whose wrapper goes with its world or its destruction.
local function forget_views(w, entry)
  for i = #w.views, 1, -1 do
    if w.views[i].entry == entry then table.remove(w.views, i) end
  end
end

local actions = {
  {3, 'world', function()
    if #worlds >= 4 then return end
    worlds[#worlds + 1] = {world = b2.World(b2.Vec2(0, -10), math.random() < 0.5), bodies = {},
                           views = {}, orphans = {}}
    return true
  end},
  {20, 'body', function()
    local w = pick(worlds)
    if not w or #w.bodies >= 25 then return end
    local d = b2.BodyDef()
    d.type = math.random(0, 2)
    d.position = b2.Vec2(math.random(-20, 20), math.random(0, 30))
    next_id = next_id + 1
    local entry = {body = w.world:CreateBody(d), id = next_id, fixtures = {},
                   static = d.type == b2.BodyDef.staticBody, x = d.position.x, y = d.position.y}
    entry.body.tag = entry.id
    w.bodies[#w.bodies + 1] = entry
    if math.random() < 0.5 then w.views[#w.views + 1] = {view = read(entry), entry = entry} end
    return true
  end},
  {20, 'fixture', function()
    local w = pick(worlds)
    local entry = w and pick(w.bodies)
    if not entry then return end
    local shape, f = new_shape(), nil
    local ok = legal(function()
      local r = math.random(3)
      if r == 1 then
        f = entry.body:CreateFixture(shape)
      elseif r == 2 then
        f = entry.body:CreateFixture(shape, math.random(0, 3))
      else
        local d = b2.FixtureDef()
        d.shape, d.density, d.friction = shape, math.random(0, 3), math.random()
        f = entry.body:CreateFixture(d)
      end
    end)
    if ok then entry.fixtures[#entry.fixtures + 1] = f end
    return ok
  end},
  {8, 'fixture destroyed', function()
    local w = pick(worlds)
    local entry = w and pick(w.bodies)
    local f = entry and pick(entry.fixtures)
    if f and legal(function() entry.body:DestroyFixture(f) end) then
      remove(entry.fixtures, f)
      if tostring(f) ~= '[b2FixtureWrapper 0]' then mismatch('destroyed fixture prints ' .. tostring(f)) end
      if math.random() < 0.5 then gone[#gone + 1] = f end
      return true
    end
  end},
  {8, 'body destroyed', function()
    local w = pick(worlds)
    local entry = w and pick(w.bodies)
    if not entry then return end
    w.world:DestroyBody(entry.body)
    remove(w.bodies, entry)
    forget_views(w, entry)
    if tostring(entry.body) ~= '[b2BodyWrapper 0]' then mismatch('destroyed body prints ' .. tostring(entry.body)) end
    for _, f in ipairs(entry.fixtures) do
      if tostring(f) ~= '[b2FixtureWrapper 0]' then mismatch('fixture of a destroyed body prints ' .. tostring(f)) end
    end
    if math.random() < 0.5 then gone[#gone + 1] = entry.body end
    return true
  end},
  {10, 'wrapper dropped', function()
    -- The body stays in its world; its kept views stay valid with it.
    local w = pick(worlds)
    local entry = w and take(w.bodies)
    if not entry then return end
    for i = #w.views, 1, -1 do
      if w.views[i].entry == entry then w.orphans[#w.orphans + 1] = table.remove(w.views, i) end
    end
    if math.random() < 0.5 then entry.fixtures = {} end
    entry.body = nil
    return true
  end},
  {25, 'position read', function()
    local w = pick(worlds)
    if not w then return end
    local entry = pick(w.bodies)
    if entry then
      local p = read(entry)
      if math.random() < 0.3 then w.views[#w.views + 1] = {view = p, entry = entry} end
    end
    local kept = pick(w.views)
    if kept then check_view(kept) end
    local orphan = pick(w.orphans)
    if orphan then
      check_view(orphan)
      count('orphan read')
    end
    if math.random() < 0.2 then take(w.views) end
    if math.random() < 0.2 then take(w.orphans) end
    return entry or kept or orphan
  end},
  {5, 'joint', function()
    local w = pick(worlds)
    local a, b = w and pick(w.bodies), w and pick(w.bodies)
    if not (a and b) or a == b then return end
    local j = b2.RevoluteJointDef()
    j:Initialize(a.body, b.body, b2.Vec2(math.random(-5, 5), math.random(0, 10)))
    return legal(function() w.world:CreateJoint(j) end)
  end},
  {8, 'step', function()
    local w = pick(worlds)
    if not w then return end
    for i = 1, math.random(1, 5) do w.world:Step(1 / 60, 8, 3) end
    if math.random() < 0.2 then w.world:ClearForces() end
    return true
  end},
  {2, 'world dropped', function()
    local w = take(worlds)
    if not w then return end
    -- Its wrappers stay with the game; the world's collection invalidates them.
    for _, entry in ipairs(w.bodies) do
      dropped[#dropped + 1] = entry.body
      for _, f in ipairs(entry.fixtures) do dropped[#dropped + 1] = f end
    end
    return true
  end},
  {6, 'collect', function()
    local r = math.random(3)
    if r == 1 then
      collectgarbage('step')
    else
      collectgarbage()
      collectgarbage()
      for _, wrapper in ipairs(dropped) do
        if not tostring(wrapper):find(' 0%]$') then
          mismatch('wrapper of a collected world prints ' .. tostring(wrapper))
        end
      end
      dropped = {}
    end
    if math.random() < 0.3 then take(gone) end
    return true
  end},
}

local total = 0
for _, a in ipairs(actions) do total = total + a[1] end
local function act()
  local r = math.random(total)
  for _, a in ipairs(actions) do
    r = r - a[1]
    if r <= 0 then
      if a[3]() then count(a[2]) end
      return
    end
  end
end

local names = {}
for _, a in ipairs(actions) do names[#names + 1] = a[2] end
table.insert(names, 'orphan read')
table.insert(names, 'mismatches')
local function report(state)
  local parts = {}
  for _, name in ipairs(names) do parts[#parts + 1] = (counts[name] or 0) .. ' ' .. name end
  print(string.format('lifetimes: state %d, seed %d: %d refused, %s', state, seed, refused,
                      table.concat(parts, ', ')))
  for _, text in ipairs(mismatches) do print('mismatch: ' .. text) end
end

local frames, done = 0, false
function UI_Loop()
  frames = frames + 1
  if frames == 1 then math.randomseed(reloaded and seed + 1000 or seed) end
  if frames <= FRAMES then
    for i = 1, ROUNDS / FRAMES do act() end
    if frames == FRAMES then report(reloaded and 2 or 1) end
    return
  end
  -- The second state leaves everything to the exit's close; the first to
  -- the reload's.
  if reloaded then
    TriggerExit()
  elseif frames == FRAMES + 1 then
    PressF12()
  end
end
