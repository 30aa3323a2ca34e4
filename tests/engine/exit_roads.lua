-- A game that leaves by a random road, with finalisers that use the engine at
-- random: in collections during the game, and in every round of the closes
-- of the state (an F12 reload first, for some seeds, then the end), and in
-- chains an FFI finaliser begins, which run past the close's last round
-- (where the engine refuses its calls). Finalisers also read bodies'
-- positions that the game keeps: the body's position while it lives, and
-- at the close, once the close has taken the body's world, a Lua error.
-- The roads:
-- the player closes the window, TriggerExit, os.exit with and without closing
-- the state first, an error in a callback, an error in a finaliser, os.exit
-- in a finaliser of the final close, and another program destroying the
-- window. SEED is set by the test (EXIT_SEED explores further by hand), and
-- so are close_own_window, which asks the window to close as the player's
-- click does, and destroy_own_window, which destroys it from outside. The
-- game prints the status its road must end with; a finaliser whose engine
-- call answers wrongly prints a mismatch.

function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function render() end
function gcstep() end
function fuckshit() return 'played' end
function de_fuckshit() end

local seed = tonumber(os.getenv('EXIT_SEED') or '') or SEED or 1
local file = io.open('states')
local state = (file and file:read('*n') or 0) + 1
if file then file:close() end
file = io.open('states', 'w') file:write(state) file:close()
math.randomseed(seed * 10 + state)

-- name, status it ends with
local roads = {
  {'close-window', 0}, {'trigger-exit', 0}, {'os-exit', 3}, {'os-exit-close', 4},
  {'callback-error', 1}, {'gc-error', 1}, {'gc-exit-at-close', 5}, {'window-destroyed', 3},
}
local road = roads[(seed - 1) % #roads + 1]
-- Eight roads: seeds s and s + 8 take the same road, one of them after a reload.
local reload = state == 1 and (seed + math.floor((seed - 1) / #roads)) % 2 == 0
print(string.format('exit roads: seed %d state %d road %s status %d%s', seed, state, road[1],
                    road[2], reload and ' after a reload' or ''))

-- A short silent sound for the finalisers to play.
local function le(value, bytes)
  local out = {}
  for i = 1, bytes do out[i] = string.char(math.floor(value / 256 ^ (i - 1)) % 256) end
  return table.concat(out)
end
file = io.open('data/blip.wav', 'wb')
file:write('RIFF', le(36 + 882, 4), 'WAVEfmt ', le(16, 4), le(1, 2), le(1, 2), le(44100, 4),
           le(88200, 4), le(2, 2), le(16, 2), 'data', le(882, 4), string.rep('\0', 882))
file:close()

local function check(ok, what)
  if not ok then print('exit roads: mismatch ' .. what) end
end

local function gc(f)
  local p = newproxy(true)
  getmetatable(p).__gc = f
  return p
end

-- The body whose position is being read the first time, which finalisers
-- the read's allocations run read too.
local reading

-- Positions kept with their worlds, which keep the bodies in the game; and
-- whether the game is on its way to a close, where the worlds go in any
-- order.
kept = {}
local ending = false
local function keep(world, body, x, y)
  kept[#kept + 1] = {world = world, position = body.position, x = x, y = y}
end
local function read_kept()
  if #kept == 0 then return end
  local k = kept[math.random(#kept)]
  local ok, x, y = pcall(function() return k.position.x, k.position.y end)
  if ok then
    check(x == k.x and y == k.y, 'kept position')
  else
    check(ending and x:find('b2: the body of this position is gone', 1, true), 'kept position: ' .. x)
  end
end

-- What a finaliser may do: each an engine call whose answer the game knows.
local actions = {
  function() local v = b2.Vec2(1, 2) check(v.x + v.y == 3, 'b2.Vec2') end,
  function()
    local world = b2.World(b2.Vec2(0, -10), true)
    local def = b2.BodyDef()
    def.position = b2.Vec2(0, 2)
    local body = world:CreateBody(def)
    local outer = reading
    reading = body
    check(body.position.y == 2, 'position')
    reading = outer
    if math.random(2) == 1 then world:DestroyBody(body) else keep(world, body, 0, 2) end
  end,
  function() check(Later(4).n == 4, 'class made later') end,
  function() local t = TextFrame_Make('gc') t:SetText('bye') t:Render() check(t:GetText() == 'bye', 'text') end,
  function() FancyTextFrame_Make('gc'):Render() end,
  function()
    local texture = Texture('pic')
    check(texture and texture:GetWidth() == 30, 'texture')
    texture:SetTexture()
    SetNoTexture()
  end,
  function() check(GlTexture():get() >= 0 and GlListID():get() >= 0, 'GL names') end,
  function() check(GetScreenX() == 1024, 'GetScreenX') end,
  function() if reading then check(reading.position.y == 2, 'position read inside its first read') end end,
  function() gluPerspective(60, 1, 1, 10) end,
  function() PlaySound_Core('blip', 0.5) end,
  function() local source = ControlSound_Core('blip', 0.5, true) if math.random(2) == 1 then source:Stop() end end,
  function() collectgarbage('step', 1) end,
  read_kept,
}
local screenshots = 0
local function act()
  if math.random(40) == 1 and screenshots < 2 then
    screenshots = screenshots + 1
    check(type(ScreenshotTo('gc-shot.png')) == 'boolean', 'ScreenshotTo')
  end
  for _ = 1, math.random(3) do actions[math.random(#actions)]() end
end

-- A chain of finalisers: each uses the engine and makes the next, which a
-- close finalises in the next round. Nine at most: what the tenth round
-- makes is never finalised.
local function chain(depth)
  return gc(function()
    act()
    if depth > 1 then chained = chain(depth - 1) end
  end)
end

-- Held to the close, and made before the class they construct.
held = {}
for i = 1, math.random(4, 12) do held[i] = chain(math.random(9)) end

-- FFI finalisers: the close runs them before its first round, and the chains
-- they begin run a step behind the others, to the end of the tenth round and
-- past its last mark.
local ffi = require('ffi')
ffi_held = {}
for i = 1, math.random(0, 3) do
  local depth = math.random(8, 12)
  ffi_held[i] = ffi.gc(ffi.new('char[1]'), function() ffi_chained = chain(depth) end)
end
class 'Later'
function Later:__init(n) self.n = n end

-- Worlds whose bodies' positions were read, left to the close; some of the
-- positions kept.
worlds = {}
for i = 1, math.random(0, 3) do
  local world = b2.World(b2.Vec2(0, -10), true)
  for j = 1, math.random(3) do
    local def = b2.BodyDef()
    def.position = b2.Vec2(i, j)
    local body = world:CreateBody(def)
    local _ = body.position.x
    if math.random(2) == 1 then keep(world, body, i, j) end
  end
  worlds[i] = world
end

-- Finalisers at the close that fail: the close goes on.
if math.random(3) == 1 then failing = gc(function() error('a finaliser fails') end) end

local frames, road_frame = 0, math.random(3, 8)
local closing_sent = false

function UI_Loop()
  frames = frames + 1
  -- Collections run finalisers in the game too.
  if #held > 0 and math.random(2) == 1 then table.remove(held, math.random(#held)) end
  if math.random(3) == 1 then held[#held + 1] = chain(math.random(9)) end
  if math.random(3) == 1 then collectgarbage() end
  if closing_sent then
    act()  -- the window is gone in the last frame
    return
  end
  if reload then
    if frames == 3 then
      ending = true
      PressF12()
    end
    return
  end
  if frames < road_frame then return end
  ending = true
  local name = road[1]
  if name == 'close-window' then
    closing_sent = true
    close_own_window()
  elseif name == 'window-destroyed' then
    closing_sent = true
    destroy_own_window()
  elseif name == 'trigger-exit' then
    TriggerExit()
  elseif name == 'os-exit' then
    os.exit(3)
  elseif name == 'os-exit-close' then
    os.exit(4, true)
  elseif name == 'callback-error' then
    error('a callback fails')
  elseif name == 'gc-error' then
    gc(function() error('a finaliser fails in the game') end)
    collectgarbage()
    print('exit roads: the finaliser did not fail')
  elseif name == 'gc-exit-at-close' then
    -- The newest: the first finaliser of the close.
    last = gc(function() os.exit(5, true) end)
    TriggerExit()
  end
end
