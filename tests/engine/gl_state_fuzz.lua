-- A game that uses gl's state at random but legally, each call under pcall:
-- display lists compiled (some with a Begin left open or an End alone) and
-- called, Begin and End (and a mode OpenGL refuses), client arrays given,
-- enabled, pushed and popped, and draws and ArrayElement from them. It keeps
-- its own account of the arrays OpenGL reads and of how many vertices each
-- holds, asking OpenGL only whether it is inside Begin (GetString answers
-- nil there, where gl refuses every change of arrays: Mesa, left inside by
-- a list, may run it), and counts as unsafe every draw that reaches past an
-- array or reads one gl never gave, yet is not refused, inside Begin too
-- (Mesa may draw there). It ends on a frame with its
-- Begin still open. GL_FUZZ_SEED (set by the test, or by hand) picks the run.
-- Index ranges, the polygon stipple under pixel-store settings, copies
-- under pixel transfer, framebuffers and draw and read buffers come up too,
-- and, where the test defines PressF12, the game reloads once with its
-- client attribute stack pushed. Each frame ends with the engine's text
-- drawn, and a picture where the game has data/crate.png; where the test
-- sets GL_FUZZ_SHOT, the window is saved there after the last frame that
-- ends its Begin, those drawn into it. Names of every kind are deleted at
-- random, the engine's among them.

function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function fuckshit() return '' end
function gcstep() end

local FRAMES, STEPS = 6, 500
math.randomseed(GL_FUZZ_SEED or 1)

local calls, refused, unexpected, unsafe = 0, 0, {}, {}
local kRefusals = {'Array too short in', 'No array in', 'Vertex out of range in',
                   'Count out of range in', 'Outside Begin in', 'Index out of range in',
                   'Table too short in', 'UNPACK_ settings refused in',
                   'PACK_ settings refused in', 'Inside Begin in'}

local function inside() return gl.GetString('VERSION') == nil end
local function pick(list) return list[math.random(#list)] end

-- The arrays gl gives, with the client texture unit of the coordinates:
-- enabled, and the vertices of the table behind them (false: none given).
local kArrays = {
  {key = 'vertex', state = 'VERTEX_ARRAY', pointer = gl.VertexPointer, sizes = {2, 3, 4}},
  {key = 'color', state = 'COLOR_ARRAY', pointer = gl.ColorPointer, sizes = {3, 4}},
  {key = 'tex1', state = 'TEXTURE_COORD_ARRAY', pointer = gl.TexCoordPointer, sizes = {1, 2, 4},
   unit = 1},
  {key = 'tex2', state = 'TEXTURE_COORD_ARRAY', pointer = gl.TexCoordPointer, sizes = {2, 3},
   unit = 2},
}
local arrays, pushed = {}, {}
local function copy(t)
  local c = {}
  for k, v in pairs(t) do c[k] = {enabled = v.enabled, vertices = v.vertices} end
  return c
end

-- Whether reading `needed` vertices stays within every enabled array.
local function within(needed)
  if needed <= 0 then return true end
  for _, a in pairs(arrays) do
    if a.enabled and (not a.vertices or a.vertices < needed) then return false end
  end
  return true
end

local function try(what, safe, f, ...)
  calls = calls + 1
  local ok, err = pcall(f, ...)
  if ok then
    if not safe then
      local state = {}
      for _, a in ipairs(kArrays) do
        local v = arrays[a.key]
        state[#state + 1] = a.key .. (v.enabled and '+' or '-') .. tostring(v.vertices)
      end
      unsafe[#unsafe + 1] = what .. ' with ' .. table.concat(state, ' ') ..
                            (inside() and ', inside Begin' or '') ..
                            (compiling and ', compiling' or '')
    end
    return true
  end
  for _, refusal in ipairs(kRefusals) do
    if string.find(err, refusal, 1, true) then refused = refused + 1 return false end
  end
  unexpected[#unexpected + 1] = what .. ': ' .. tostring(err)
  return false
end

-- Whether a list is being compiled. Mesa 22's lists fault on some lists
-- called or deleted while another is compiled (a call of a name that is no
-- list, around a Begin): the game makes no such call.
local compiling = false
local function end_list()
  if not inside() then compiling = false end  -- inside Begin OpenGL refuses EndList
  try('EndList', true, gl.EndList)
end

-- A client call OpenGL takes only outside Begin; `apply` changes the account.
local function client(what, apply, f, ...)
  local outside = not inside()
  if try(what, true, f, ...) and outside then apply() end
end

local function numbers(n)
  local t = {}
  for i = 1, n do t[i] = math.random(0, 63) end
  return t
end

local lists = {}
local kModes = {'POINTS', 'LINES', 'TRIANGLES', 'QUADS', 'POLYGON', 'TEXTURE_2D'}

local steps = {
  function() try('Begin', true, gl.Begin, pick(kModes)) end,
  function() try('End', true, gl.End) end,
  function() try('Vertex', true, gl.Vertex, math.random(0, 63), math.random(0, 63)) end,
  function()
    local i = math.random() < 0.05 and 1000000 or math.random(-3, 24)
    -- ArrayElement reads vertex i + 1, wherever it runs (a list reads now);
    -- below -1 that is 2^32 - 1 or more.
    try('ArrayElement(' .. i .. ')', within(i >= -1 and i + 2 or 2 ^ 32), gl.ArrayElement, i)
  end,
  function()
    local first, count = math.random(0, 12), math.random(0, 12)
    try('DrawArrays(' .. first .. ', ' .. count .. ')', within(count > 0 and first + count or 0),
        gl.DrawArrays, pick(kModes), first, count)
  end,
  function()
    local indices, highest = {}, -1
    for i = 1, math.random(0, 6) do
      indices[i] = math.random(0, 14)
      highest = math.max(highest, indices[i])
    end
    try('DrawElements', within(highest + 1), gl.DrawElements, 'POINTS',
        'UNSIGNED_SHORT', indices)
  end,
  function()
    local a = pick(kArrays)
    local size = pick(a.sizes)
    local n = math.random(0, 40)
    if a.unit then gl.ClientActiveTexture(a.unit) end
    client(a.key .. ' pointer', function()
      arrays[a.key].vertices = math.floor(n / size)
    end, a.pointer, size, math.random() < 0.8 and 'FLOAT' or 'SHORT', numbers(n))
  end,
  function()
    local a = pick(kArrays)
    local on = math.random() < 0.6
    if a.unit then gl.ClientActiveTexture(a.unit) end
    client(a.key .. (on and ' enable' or ' disable'), function()
      arrays[a.key].enabled = on
    end, on and gl.EnableClientState or gl.DisableClientState, a.state)
  end,
  function()
    if #pushed >= 8 then return end
    client('PushClientAttrib', function() pushed[#pushed + 1] = copy(arrays) end,
           gl.PushClientAttrib, 'CLIENT_VERTEX_ARRAY_BIT')
  end,
  function()
    if #pushed == 0 then return end
    client('PopClientAttrib', function() arrays = table.remove(pushed) end, gl.PopClientAttrib)
  end,
  function()
    if compiling or inside() then return end
    local name = (#lists > 0 and math.random() < 0.5) and pick(lists) or gl.GenLists(1)
    lists[#lists + 1] = name
    compiling = true
    try('NewList', true, gl.NewList, name, math.random() < 0.7 and 'COMPILE' or
        'COMPILE_AND_EXECUTE')
  end,
  end_list,
  function()
    if compiling then return end
    local name = (#lists > 0 and math.random() < 0.9) and pick(lists) or math.random(1, 3000)
    try('CallList(' .. name .. ')', true, gl.CallList, name)
  end,
  function()
    if #lists > 0 and not compiling then
      try('DeleteLists', true, gl.DeleteLists, pick(lists), 1)
    end
  end,
  function() collectgarbage(math.random() < 0.1 and 'collect' or 'step') end,
  -- Names deleted at random: the game's own, stale ones and the engine's
  -- (the glyphs of its text, the picture drawn with it), which gl spares.
  function()
    local names, first = {}, math.random(1, 48)
    for i = 1, math.random(0, 16) do names[i] = first + i - 1 end
    local kind = math.random(5)
    if kind == 1 then
      try('DeleteTextures', true, gl.DeleteTextures, names)
    elseif kind == 2 then
      try('DeleteBuffers', true, gl.DeleteBuffers, names)
    elseif kind == 3 then
      try('DeleteQueries', true, gl.DeleteQueries, names)
    elseif kind == 4 and not compiling then
      try('DeleteLists', true, gl.DeleteLists, first, #names)
    else
      try('DeleteProgram', true, gl.DeleteProgram, first)
      try('DeleteShader', true, gl.DeleteShader, first)
    end
  end,
}
-- Weights: the calls the checks care about most come up most.
local kWeights = {6, 6, 3, 8, 3, 3, 10, 6, 2, 2, 3, 3, 5, 1, 1, 1}
local bag = {}
for i, w in ipairs(kWeights) do for _ = 1, w do bag[#bag + 1] = steps[i] end end

-- Index ranges, the stipple under the pixel-store settings, and copies from
-- the window under pixel transfer.
local function store(names)
  for _, name in ipairs(names) do
    gl.PixelStore(name, name:find('ALIGNMENT') and pick({1, 2, 4, 8}) or
                  (math.random() < 0.5 and 0 or math.random(0, 40)))
  end
end
local copied
local range_steps = {
  function()
    local first, last = math.random(0, 12), math.random(0, 12)
    local indices, fits = {}, true
    for i = 1, math.random(0, 6) do indices[i] = math.random(0, 14) end
    local count = math.random(0, #indices)
    for i = 1, count do fits = fits and indices[i] >= first and indices[i] <= last end
    -- OpenGL refuses an end below start and reads nothing then.
    local safe = last < first or count == 0 or (fits and within(last + 1))
    try('DrawRangeElements(' .. first .. ', ' .. last .. ')', safe, gl.DrawRangeElements,
        pick(kModes), first, last, count, 'UNSIGNED_SHORT', indices)
  end,
  function()
    store({'UNPACK_SKIP_ROWS', 'UNPACK_SKIP_PIXELS', 'UNPACK_ROW_LENGTH', 'UNPACK_ALIGNMENT'})
    try('PolygonStipple', true, gl.PolygonStipple, numbers(128))
    store({'PACK_SKIP_ROWS', 'PACK_SKIP_PIXELS', 'PACK_ROW_LENGTH', 'PACK_ALIGNMENT'})
    try('GetPolygonStipple', true, gl.GetPolygonStipple)
  end,
  function()
    try('PixelTransfer', true, gl.PixelTransfer,
        pick({'RED_SCALE', 'GREEN_BIAS', 'ALPHA_SCALE', 'DEPTH_SCALE', 'MAP_COLOR'}),
        math.random(0, 2))
    if not copied then copied = gl.GenTextures(1)[1] end
    gl.BindTexture('TEXTURE_2D', copied)
    local w, h = math.random(1, 64), math.random(1, 64)
    if math.random() < 0.5 then
      try('CopyTexImage2D', true, gl.CopyTexImage2D, 'TEXTURE_2D', 0, 'RGBA8',
          math.random(0, 100), math.random(0, 100), w, h, 0)
    else
      try('CopyTexSubImage2D', true, gl.CopyTexSubImage2D, 'TEXTURE_2D', 0, 0, 0,
          math.random(0, 100), math.random(0, 100), w, h)
    end
    gl.BindTexture('TEXTURE_2D', 0)
  end,
}
-- Copies under pixel transfer and framebuffers go in alternate seeds
-- (GL_FUZZ_MIX 'copies' or 'framebuffers' picks one): together Mesa still
-- faults in a window copy and hangs in a flush, as in the list game.
local mix = GL_FUZZ_MIX or ((GL_FUZZ_SEED or 1) % 2 == 0 and 'copies' or 'framebuffers')
for i, step in ipairs(range_steps) do
  if i < 3 or mix == 'copies' then for _ = 1, 3 do bag[#bag + 1] = step end end
end

-- Framebuffers bound and their attachments changed, draw and read buffers,
-- and primitives whose vertices grow, inside Begin and out. Only the
-- game's own textures are attached: the engine's text is checked below.
local framebuffers, renderbuffers, textures = {}, {}, {}
-- One of the objects of `list`, now and then a new one.
local function object(list, make)
  if #list == 0 or math.random() < 0.2 then list[#list + 1] = make() end
  return list[math.random(#list)]:get()
end
local kAttachments = {'COLOR_ATTACHMENT0', 'DEPTH_ATTACHMENT'}
local kBuffers = {'FRONT', 'BACK', 'FRONT_AND_BACK', 'NONE', 'LEFT', 'COLOR_ATTACHMENT0'}
local framebuffer_steps = {
  function()
    local name = math.random() < 0.3 and 0 or object(framebuffers, GlFramebuffer)
    try('BindFramebuffer', true, gl.BindFramebuffer,
        pick({'FRAMEBUFFER', 'READ_FRAMEBUFFER', 'DRAW_FRAMEBUFFER'}), name)
  end,
  function()
    local name = object(textures, GlTexture)
    try('BindTexture', true, gl.BindTexture, 'TEXTURE_2D', name)
    try('TexImage2D', true, gl.TexImage2D, 'TEXTURE_2D', 0, 'RGBA', 8, 8, 0, 'RGBA',
        'UNSIGNED_BYTE', numbers(256))
    try('BindTexture', true, gl.BindTexture, 'TEXTURE_2D', 0)
    try('FramebufferTexture2D', true, gl.FramebufferTexture2D, 'FRAMEBUFFER', pick(kAttachments),
        'TEXTURE_2D', math.random() < 0.2 and 0 or name, 0)
  end,
  function()
    local name = object(renderbuffers, GlRenderbuffer)
    try('BindRenderbuffer', true, gl.BindRenderbuffer, 'RENDERBUFFER', name)
    try('RenderbufferStorage', true, gl.RenderbufferStorage, 'RENDERBUFFER',
        pick({'RGBA8', 'DEPTH_COMPONENT16'}), math.random(1, 64), math.random(1, 64))
    try('FramebufferRenderbuffer', true, gl.FramebufferRenderbuffer, 'FRAMEBUFFER',
        pick(kAttachments), 'RENDERBUFFER', name)
  end,
  function()
    local list = pick({framebuffers, renderbuffers, textures})
    if #list == 0 then return end
    local i = math.random(#list)
    if list == textures and math.random() < 0.5 then
      try('DeleteTextures', true, gl.DeleteTextures, {list[i]:get()})
    end
    table.remove(list, i)
    collectgarbage(math.random() < 0.3 and 'collect' or 'step')
  end,
  function() try('DrawBuffer', true, gl.DrawBuffer, pick(kBuffers)) end,
  function() try('ReadBuffer', true, gl.ReadBuffer, pick(kBuffers)) end,
  function()
    try('Begin', true, gl.Begin, pick(kModes))
    for _ = 1, math.random(1, 6) do
      try('Vertex', true, gl.Vertex, unpack(numbers(math.random(2, 4))))
    end
    if math.random() < 0.8 then try('End', true, gl.End) end
  end,
}
if mix == 'framebuffers' then
  for i, w in ipairs({3, 2, 1, 2, 1, 1, 3}) do
    for _ = 1, w do bag[#bag + 1] = framebuffer_steps[i] end
  end
end

-- The engine's text and a picture, drawn at the end of every frame under
-- the state the frame left; in the last frame that ends its Begin, into the
-- window's back buffer, for the test to see.
local label = TextFrame_Make('State game: AbcWg!?0123456789')
Text_SetColor(label, 1, 1, 1, 1)
label:UpdateSize(500, 60)
local crate = Texture('crate')
local function picture()
  crate:SetTexture()
  gl.Color(1, 1, 1, 1)
  gl.Begin('QUADS')
  gl.TexCoord(0, 0) gl.Vertex(100, 400) gl.TexCoord(1, 0) gl.Vertex(164, 400)
  gl.TexCoord(1, 1) gl.Vertex(164, 464) gl.TexCoord(0, 1) gl.Vertex(100, 464)
  gl.End()
  SetNoTexture()
end
local function draw_text(checked)
  if checked then
    try('BindFramebuffer', true, gl.BindFramebuffer, 'FRAMEBUFFER', 0)
    try('DrawBuffer', true, gl.DrawBuffer, 'BACK')
  end
  label:SetPosition(300, 400, 0, 0, 1023, 767)
  try('text', true, label.Render, label)
  -- Its own Begin would end the game's.
  if crate and not inside() then try('picture', true, picture) end
end

-- Pushed arrays across an F12 reload (where the test defines PressF12): the
-- account goes with the snapshot. A close leaves OpenGL pointing at no
-- table, but at those the client attribute stack holds.
local state = 1
local function encode(account)
  local parts = {}
  for _, a in ipairs(kArrays) do
    local v = account[a.key]
    parts[#parts + 1] = (v.enabled and '1' or '0') .. ':' .. tostring(v.vertices)
  end
  return table.concat(parts, ',')
end
local function decode(text)
  local account, i = {}, 0
  for enabled, vertices in text:gmatch('([01]):([^,]+)') do
    i = i + 1
    account[kArrays[i].key] = {enabled = enabled == '1', vertices = tonumber(vertices) or false}
  end
  return account
end
function fuckshit()
  if not PressF12 then return '' end
  local levels = {}
  for i, level in ipairs(pushed) do levels[i] = encode(level) end
  return table.concat({calls, refused, encode(arrays), table.concat(levels, ';')}, '|')
end
function de_fuckshit(text)
  local c, r, now, levels = text:match('^(%d+)|(%d+)|([^|]*)|(.*)$')
  if not c then return end
  state, calls, refused = 2, tonumber(c), tonumber(r)
  arrays = decode(now)
  for _, v in pairs(arrays) do v.vertices = false end
  for level in levels:gmatch('[^;]+') do pushed[#pushed + 1] = decode(level) end
end

local started, reloading = false, false
function render()
  if reloading then return end  -- the reload comes within a few frames
  if not started and state == 2 then
    started = true
    gl.ClientActiveTexture(1)
  end
  if not started then
    -- A known start: outside Begin and lists, every array off.
    started = true
    gl.End() pcall(gl.EndList)
    for _, a in ipairs(kArrays) do
      if a.unit then gl.ClientActiveTexture(a.unit) end
      gl.DisableClientState(a.state)
      arrays[a.key] = {enabled = false, vertices = false}
    end
  end
  for _ = 1, STEPS do pick(bag)() end
  if frames < FRAMES - 1 then gl.End() end  -- the last frame leaves its Begin open
  end_list()
  draw_text(frames == FRAMES - 2)
  gl.ClientActiveTexture(1)
end

frames = 0
function UI_Loop()
  frames = frames + 1
  if PressF12 and state == 1 then
    if frames == 3 then PressF12() reloading = true end
    return
  end
  if frames == FRAMES - 1 and GL_FUZZ_SHOT then print('shot', ScreenshotTo(GL_FUZZ_SHOT)) end
  if frames == FRAMES then
    print(string.format('gl fuzz: %d calls, %d refused, %d unexpected, %d unsafe', calls,
                        refused, #unexpected, #unsafe))
    for i = 1, math.min(5, #unexpected) do print('unexpected: ' .. unexpected[i]) end
    for i = 1, math.min(5, #unsafe) do print('unsafe: ' .. unsafe[i]) end
    TriggerExit()
  end
end
