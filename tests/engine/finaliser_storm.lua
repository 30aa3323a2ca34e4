-- A game of finalisers that collect, step the collector, make text frames,
-- use the engine and fail: during the game, in every round of the closes of
-- the state (an F12 reload first, for some seeds) and in chains longer than
-- the close has rounds; and of engine objects let go of and collected deep
-- in recursion through C functions, down to where calls from C into Lua are
-- refused. The road, from the seed: the game ends normally, or
-- a failing finaliser is left for the engine's own next allocation, which
-- ends it by the failure road. SEED is set by the test (STORM_SEED explores
-- further by hand). The game prints the status its road must end with; an
-- engine call that answers wrongly prints a mismatch.

function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function render() end
function gcstep() end
function fuckshit() return 'stormed' end
function de_fuckshit() end
function UI_Key() end

local seed = tonumber(os.getenv('STORM_SEED') or '') or SEED or 1
local file = io.open('states')
local state = (file and file:read('*n') or 0) + 1
if file then file:close() end
file = io.open('states', 'w') file:write(state) file:close()
math.randomseed(seed * 10 + state)

local roads = {{'exit', 0}, {'reload-exit', 0}, {'engine-failure', 1}}
local road = roads[(seed - 1) % #roads + 1]
local reload = road[1] == 'reload-exit' and state == 1
print(string.format('storm: seed %d state %d road %s status %d', seed, state, road[1], road[2]))

local function check(ok, what)
  if not ok then print('storm: mismatch ' .. what) end
end

local function gc(f)
  local p = newproxy(true)
  getmetatable(p).__gc = f
  return p
end

local function text(n) return string.rep('storm ', n) end

-- What a finaliser does; some fail, some make garbage that fails.
local actions = {
  function() collectgarbage() end,
  function() collectgarbage('step', math.random(0, 200)) end,
  function() collectgarbage('restart') end,
  function() local t = TextFrame_Make(text(math.random(1, 400))) check(#t:GetText() > 0, 'text') end,
  function() FancyTextFrame_Make(text(math.random(1, 400))):SetText('gone') end,
  function()
    local world = b2.World(b2.Vec2(0, -10), true)
    local def = b2.BodyDef()
    def.position = b2.Vec2(0, 2)
    check(world:CreateBody(def).position.y == 2, 'position')
    keep_world = math.random(2) == 1 and world or keep_world
  end,
  function() check(Later(4).n == 4, 'class made later') end,
  function() check(GetScreenX() == 1024, 'GetScreenX') end,
  function() for i = 1, math.random(500) do local t = {i} end end,
  function() gc(function() error('garbage fails') end) end,
  function() error('a finaliser fails') end,
  -- Values with no text: the close's log names the finaliser instead.
  function() error({}) end,
  function() gc(setmetatable({}, {__call = function() error(false) end})) end,
}

local function act()
  for _ = 1, math.random(4) do actions[math.random(#actions)]() end
end

-- Chains of up to fourteen links: longer than the close has rounds.
local function chain(depth)
  return gc(function()
    if depth > 1 then chained = chain(depth - 1) end
    act()
  end)
end

held = {}
for i = 1, math.random(4, 12) do held[i] = chain(math.random(14)) end
class 'Later'
function Later:__init(n) self.n = n end

-- Engine objects of each kind, made where calls from C are not refused
-- (their constructors call into Lua).
local function engine_objects()
  local made = {}
  for _ = 1, math.random(6) do
    local kind = math.random(5)
    if kind == 1 then
      local world = b2.World(b2.Vec2(0, -10), true)
      local def = b2.BodyDef()
      def.position = b2.Vec2(0, math.random(5))
      local body = world:CreateBody(def)
      local shape = b2.PolygonShape()
      shape:SetAsBox(1, 1)
      made[#made + 1] = {world, body, body:CreateFixture(shape, 1), body.position}
    elseif kind == 2 then
      made[#made + 1] = b2.Vec2(math.random(), 1)
    elseif kind == 3 then
      made[#made + 1] = TextFrame_Make(text(math.random(1, 40)))
    elseif kind == 4 then
      local texture = Texture('storm')
      check(texture and texture:GetWidth() == 4, 'texture')
      made[#made + 1] = texture
    else
      made[#made + 1] = Later(math.random(9))
    end
  end
  return made
end

-- Runs f once, depth levels down a recursion through C functions (gsub
-- callbacks, sort comparators, coroutines, each inside a pcall), or where
-- the next level is refused, if that comes first (as it does for
-- math.huge).
local function deep(depth, f)
  local done = false
  local function level(n)
    if done then return end
    if n == depth then
      done = true
      return f()
    end
    local ok = pcall(function()
      local way = math.random(3)
      if way == 1 then
        string.gsub('a', 'a', function() level(n + 1) end)
      elseif way == 2 then
        table.sort({1, 2}, function() level(n + 1) return false end)
      else
        coroutine.wrap(function() level(n + 1) end)()
      end
    end)
    if not ok and not done then
      done = true
      f()
    end
  end
  level(0)
end

-- Lets go of engine objects deep down and allocates there until they are
-- collected (the marker, made before them, goes after them), unless a
-- failing finaliser's error comes first.
local function collect_deep()
  local finalised = false
  local marker = gc(function() finalised = true end)
  local objects = engine_objects()
  local depth = math.random(2) == 1 and math.huge or math.random(150)
  deep(depth, function()
    marker, objects = nil, nil
    local kept = {}
    for i = 1, 1e6 do
      if finalised then return end
      kept[i % 100 + 1] = {i}
    end
  end)
end

local frames = 0

-- The game's own work: a finaliser's error anywhere in it is the game's to
-- catch; after it, no failing finaliser is left over for the engine.
local function play()
  if #held > 0 and math.random(2) == 1 then table.remove(held, math.random(#held)) end
  if math.random(2) == 1 then held[#held + 1] = chain(math.random(14)) end
  for _ = 1, math.random(3) do gc(function() error('a game finaliser fails') end) end
  act()
end

function UI_Loop()
  frames = frames + 1
  pcall(play)
  -- Deep down the collector is left mid-cycle, failing finalisers due.
  pcall(collect_deep)
  while not pcall(collectgarbage) do end
  if reload then
    if frames == 3 then PressF12() end
    return
  end
  if frames < 6 then return end
  if road[1] == 'engine-failure' then
    -- Every allocation a whole collection, and a failing finaliser pending.
    collectgarbage('setpause', 0)
    collectgarbage('setstepmul', 1000000)
    collectgarbage()
    gc(function() error('left for the engine') end)
  else
    TriggerExit()
  end
end
