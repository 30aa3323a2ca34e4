-- A game that sets and clears debug hooks at random, always legally, around
-- loops LuaJIT compiles: line and count hooks set by the game, for or from a
-- coroutine and by finalisers, call and return hooks, jit.on, jit.off and
-- jit.flush before, under and after them, and collections. The first state
-- ends through an F12 reload (PressF12, which the test defines), the second
-- through the exit, each with whatever hook is set then. While a line or
-- count hook is set, no trace may start and no compiled code may run; with
-- no hook at all and the JIT on, a hot loop compiles; jit.status() gives what
-- the game asked last. Whatever goes otherwise it counts as a mismatch. SEED
-- is set by the test (HOOK_SEED explores further by hand).

function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function render() end
function gcstep() end

local STEPS, FRAMES = 60, 5
local seed = tonumber(os.getenv('HOOK_SEED') or '') or SEED or 1

local reloaded = false
function fuckshit() return 'hooked' end
function de_fuckshit(s) reloaded = s == 'hooked' end

local traceinfo = require('jit.util').traceinfo
local counts, mismatches, jit_on = {}, {}, true

local function count(what) counts[what] = (counts[what] or 0) + 1 end
local function mismatch(text)
  count('mismatches')
  if #mismatches < 10 then mismatches[#mismatches + 1] = text end
end

local function hook() end

-- The hook as it is: whether one is set, and whether it holds the JIT off.
local function hooks()
  local _, mask, every = debug.gethook()
  return mask ~= '' or every > 0, mask:find('l') ~= nil or every > 0
end

local kLoop = 'local s = 0 for i = 1, 300 do s = s + i % 7 end return s'
local same_loop = assert(loadstring(kLoop))

local started, exits = 0, 0
local function on_trace(what) if what == 'start' then started = started + 1 end end
local function on_exit() exits = exits + 1 end

-- Runs a hot loop twice (the same one as before, or a new one) and checks
-- what the JIT did. No collection meanwhile: a finaliser could change the
-- hook under it.
local function spin(where)
  local loop = math.random(2) == 1 and same_loop or assert(loadstring(kLoop))
  collectgarbage('stop')
  local hooked, holding = hooks()
  started, exits = 0, 0
  jit.attach(on_trace, 'trace')
  jit.attach(on_exit, 'texit')
  loop()
  loop()
  jit.attach(on_trace)
  jit.attach(on_exit)
  local compiled = traceinfo(1) ~= nil
  collectgarbage('restart')
  if holding then
    count('hooked loop')
    if started > 0 or exits > 0 then
      mismatch(string.format('%s: %d traces started and %d exits under a hook', where, started, exits))
    end
  elseif jit_on and not hooked then
    count('compiled loop')
    if not compiled then mismatch(where .. ': a hot loop did not compile') end
  end
end

local function gc(f)
  local p = newproxy(true)
  getmetatable(p).__gc = f
  return p
end

-- Inside a finaliser the JIT's mode stays as it is: jit.* raise an error.
local function refused_in_gc(f)
  local ok, err = pcall(f)
  if ok or not tostring(err):find('bad action while in __gc metamethod', 1, true) then
    mismatch('jit mode changed inside a finaliser: ' .. tostring(err))
  end
end

-- What a finaliser does. Its hooks take effect once it returns, at their
-- first call: a line hook's or one counting every instruction's comes at
-- once.
local in_gc = {
  function() debug.sethook(hook, 'l') end,
  function() debug.sethook(hook, '', 1) end,
  function() debug.sethook() end,
  function() same_loop() end,
  function() refused_in_gc(jit.on) end,
  function() refused_in_gc(jit.off) end,
  function() refused_in_gc(jit.flush) end,
}

local steps = {
  {3, 'count hook', function() debug.sethook(hook, '', math.random(1000)) end},
  {3, 'line hook', function() debug.sethook(hook, 'l') end},
  {1, 'call hook', function() debug.sethook(hook, math.random(2) == 1 and 'c' or 'cr') end},
  {2, 'hook for a coroutine', function()
    local co = coroutine.create(function() spin('a coroutine') end)
    debug.sethook(co, hook, math.random(2) == 1 and 'l' or '', math.random(0, 1000))
    local ok, err = coroutine.resume(co)
    if not ok then mismatch('coroutine: ' .. tostring(err)) end
  end},
  {2, 'hook from a coroutine', function()
    coroutine.wrap(function() debug.sethook(hook, math.random(2) == 1 and 'l' or '', math.random(0, 1000)) end)()
  end},
  {4, 'clear', function() debug.sethook() end},
  {2, 'jit.on', function() jit.on() jit_on = true end},
  {2, 'jit.off', function() jit.off() jit_on = false end},
  {1, 'jit.flush', function() jit.flush() end},
  {6, 'loop', function() spin('the game') end},
  {3, 'finaliser', function()
    local actions = {}
    for i = 1, math.random(3) do actions[i] = in_gc[math.random(#in_gc)] end
    gc(function() for _, f in ipairs(actions) do f() end end)
  end},
  {2, 'collect', function() collectgarbage() end},
}

local total = 0
for _, s in ipairs(steps) do total = total + s[1] end
local function step()
  local r = math.random(total)
  for _, s in ipairs(steps) do
    r = r - s[1]
    if r <= 0 then
      s[3]()
      count(s[2])
      if jit.status() ~= jit_on then mismatch('jit.status() after ' .. s[2]) end
      return
    end
  end
end

local function report(state)
  local parts = {}
  for _, name in ipairs({'hooked loop', 'compiled loop', 'finaliser', 'mismatches'}) do
    parts[#parts + 1] = (counts[name] or 0) .. ' ' .. name
  end
  print(string.format('hooks: state %d, seed %d: %s', state, seed, table.concat(parts, ', ')))
  for _, text in ipairs(mismatches) do print('mismatch: ' .. text) end
end

local frames = 0
function UI_Loop()
  frames = frames + 1
  if frames == 1 then math.randomseed(reloaded and seed + 1000 or seed) end
  if frames <= FRAMES then
    for _ = 1, STEPS do step() end
    if frames == FRAMES then report(reloaded and 2 or 1) end
    return
  end
  if reloaded then
    TriggerExit()
  elseif frames == FRAMES + 1 then
    PressF12()
  end
end
