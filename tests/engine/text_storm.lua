-- A game that uses text frames at random, legally: frames of both kinds made
-- and dropped (and collected), their texts changed to random bytes, their
-- sizes from a few pixels to where an atlas fills, laid out for random room,
-- placed anywhere and drawn, several at one size so that atlas pages fill,
-- make way and come back between draws; now and then drawn into a display
-- list that is called later. Every call runs under pcall: any error is
-- unexpected. TEXT_STORM_SEED (set by the test, or by hand) picks the run.

function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function fuckshit() return '' end
function gcstep() end
function UI_Loop(ms) end
function UI_Key(key, char, event) end

local FRAMES, STEPS = 8, 25
math.randomseed(TEXT_STORM_SEED or 1)

local draws, unexpected = 0, {}
local frames = {}
-- Fractions of the 768-pixel window: 8 to 1,536 pixels, where four pages
-- of 16 MiB fill an atlas; each size shared by several frames.
local kSizes = {0.01, 0.025, 0.4, 0.66, 1.3, 2.0, 2.0}
local kTexts = {'The quick brown fox jumps over 0123456789', 'AgW', 'abcdefghijklmnopqrstuvwxyz',
                'wxyz{|}~', '', 'Mj@%|', '\1B\1bold \1I\1it\1/I\1 \1U\1under'}

local function pick(list) return list[math.random(#list)] end

local function try(what, f, ...)
  local ok, err = pcall(f, ...)
  if not ok then unexpected[#unexpected + 1] = what .. ': ' .. tostring(err) end
  return ok
end

local function random_text()
  if math.random(3) > 1 then return pick(kTexts) end
  local bytes = {}
  for i = 1, math.random(0, 24) do bytes[i] = string.char(math.random(32, 255)) end
  return table.concat(bytes)
end

local function make()
  local fancy = math.random(3) == 1
  local f = fancy and FancyTextFrame_Make(random_text()) or TextFrame_Make(random_text())
  if not fancy then
    Text_SetColor(f, math.random(), math.random(), math.random(), 1)
    f:SetTextSize(pick(kSizes))
  end
  frames[#frames + 1] = {frame = f, fancy = fancy}
end

local function draw(entry)
  local f = entry.frame
  f:UpdateSize(math.random(0, 2000), math.random(0, 1500))
  f:SetPosition(math.random(-3000, 1100), math.random(-3000, 800), 0, 0, 1023, 767)
  f:Render()
  draws = draws + 1
end

local actions = {
  function() if #frames < 10 then make() end end,
  function()
    if #frames > 0 then table.remove(frames, math.random(#frames)) end
    if math.random(4) == 1 then collectgarbage() end
  end,
  function() if #frames > 0 then pick(frames).frame:SetText(random_text()) end end,
  function()
    local entry = frames[#frames > 0 and math.random(#frames) or 0]
    if entry and not entry.fancy then entry.frame:SetTextSize(pick(kSizes)) end
  end,
  function() if #frames > 0 then draw(pick(frames)) end end,
  function() for _, entry in ipairs(frames) do draw(entry) end end,
  function()
    if #frames == 0 then return end
    local list = gl.GenLists(1)
    gl.NewList(list, pick({'COMPILE', 'COMPILE_AND_EXECUTE'}))
    draw(pick(frames))
    gl.EndList()
    gl.CallList(list)
    gl.DeleteLists(list, 1)
  end,
}

local frame = 0
function render()
  frame = frame + 1
  for step = 1, STEPS do
    try('step ' .. step .. ' of frame ' .. frame, pick(actions))
  end
  if frame == FRAMES then
    for _, e in ipairs(unexpected) do print(e) end
    print(string.format('text storm: %d frames, %d unexpected', FRAMES, #unexpected))
    frames = {}
    collectgarbage()
    TriggerExit()
  end
end
