-- A game that compiles, calls and deletes display lists at random, avoiding
-- nothing: lists calling lists (themselves, each other, names that are no
-- list, 0), lists compiled with a Begin left open or an End alone, vertices
-- with and without a Begin, draws inside a compiled Begin, strips and short
-- draws after whole primitives in lists run vertex by vertex, client
-- arrays, attribute and matrix stacks, text drawn and pictures bound (into
-- lists too, then collected while the lists live), GlListIDs dropped and
-- collected, texture units and render modes beyond what gl takes,
-- framebuffers bound and their attachments changed anywhere (textures
-- deleted while attached, names that may be the engine's), the front
-- buffer drawn to, vertices that grow inside a primitive, frames ending
-- with a list or a Begin open, index ranges, the polygon stipple under
-- pixel-store settings and copies under pixel transfer, a program in use
-- that fails validation; where the test defines PressF12, the game reloads
-- once with a list and a Begin open.
-- Every call runs under pcall; a refusal is a Lua error gl raises,
-- anything else is unexpected. The game must never crash or hang.
-- GL_LIST_FUZZ_SEED (set by the test, or by hand) picks the run.

function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function fuckshit() return '' end
function gcstep() end

local FRAMES, STEPS = GL_LIST_FUZZ_FRAMES or 6, GL_LIST_FUZZ_STEPS or 400
math.randomseed(GL_LIST_FUZZ_SEED or 1)

local calls, refused, unexpected = 0, {}, {}
local kRefusals = {'Too many list calls in', 'List in use in',
                   'Outside Begin in', 'Array too short in', 'No array in',
                   'Vertex out of range in', 'Count out of range in', 'ID out of bounds in',
                   'No buffer in', 'Index out of range in', 'Table too short in',
                   'UNPACK_ settings refused in', 'PACK_ settings refused in',
                   'Inside Begin in', 'No read buffer in'}

local function pick(list) return list[math.random(#list)] end

local function try(what, f, ...)
  calls = calls + 1
  local ok, err = pcall(f, ...)
  if ok then return true end
  for _, refusal in ipairs(kRefusals) do
    if string.find(err, refusal, 1, true) then
      refused[refusal] = (refused[refusal] or 0) + 1
      return false
    end
  end
  unexpected[#unexpected + 1] = what .. ': ' .. tostring(err)
  return false
end

local names, ids = {}, {}
local function name()
  local r = math.random()
  if r < 0.6 and #names > 0 then return pick(names) end
  if r < 0.75 and #ids > 0 then return pick(ids):get() end
  if r < 0.9 then return math.random(0, 40) end
  local n = gl.GenLists(1)
  names[#names + 1] = n
  return n
end

local function numbers(n)
  local t = {}
  for i = 1, n do t[i] = math.random(0, 63) end
  return t
end

local kModes = {'POINTS', 'LINES', 'TRIANGLES', 'QUADS', 'QUAD_STRIP', 'TRIANGLE_STRIP',
                'POLYGON', 'TEXTURE_2D'}
local kAttribs = {'CURRENT_BIT', 'ENABLE_BIT', 'LIST_BIT', 'ALL_ATTRIB_BITS', 'LIGHTING_BIT'}
local label
local pictures = {}

local steps = {
  function() try('NewList', gl.NewList, name(), math.random() < 0.7 and 'COMPILE' or
                 'COMPILE_AND_EXECUTE') end,
  function() try('EndList', gl.EndList) end,
  function()
    local n = name()
    try('CallList(' .. n .. ')', gl.CallList, n)
  end,
  function()
    local range = math.random() < 0.05 and 2147483647 or math.random(1, 3)
    try('DeleteLists', gl.DeleteLists, name(), range)
  end,
  function()
    local first = gl.GenLists(math.random(1, 3))
    if first ~= 0 then names[#names + 1] = first end
  end,
  function()
    if math.random() < 0.6 or #ids == 0 then
      ids[#ids + 1] = GlListID()
    else
      table.remove(ids, math.random(#ids))
      collectgarbage(math.random() < 0.3 and 'collect' or 'step')
    end
  end,
  function() try('Begin', gl.Begin, pick(kModes)) end,
  function() try('End', gl.End) end,
  function()
    local n = math.random(2, 4)
    local v = numbers(n)
    try('Vertex', gl.Vertex, unpack(v))
  end,
  function() try('Color', gl.Color, math.random(), math.random(), math.random(), 1) end,
  function() try('Normal', gl.Normal, 0, 0, 1) end,
  function() try('TexCoord', gl.TexCoord, math.random(), math.random()) end,
  function() try('VertexAttrib', gl.VertexAttrib, math.random(0, 2), 1, 2, 3) end,
  function() try('EvalCoord', gl.EvalCoord, math.random(), math.random()) end,
  function() try('EvalPoint', gl.EvalPoint, math.random(0, 4)) end,
  function() try('Rect', gl.Rect, 0, 0, math.random(1, 9), math.random(1, 9)) end,
  function() try('ArrayElement', gl.ArrayElement, math.random(-1, 12)) end,
  function() try('DrawArrays', gl.DrawArrays, pick(kModes), 0, math.random(0, 8)) end,
  function()
    local size = math.random(2, 4)
    try('VertexPointer', gl.VertexPointer, size, 'FLOAT', numbers(size * math.random(0, 10)))
  end,
  function()
    try('ColorPointer', gl.ColorPointer, 4, 'FLOAT', numbers(4 * math.random(0, 10)))
  end,
  function()
    local f = math.random() < 0.6 and gl.EnableClientState or gl.DisableClientState
    try('ClientState', f, pick({'VERTEX_ARRAY', 'COLOR_ARRAY'}))
  end,
  function() try('PushAttrib', gl.PushAttrib, pick(kAttribs)) end,
  function() try('PopAttrib', gl.PopAttrib) end,
  function() try('PushMatrix', gl.PushMatrix) end,
  function() try('PopMatrix', gl.PopMatrix) end,
  function() try('PushClientAttrib', gl.PushClientAttrib, 'CLIENT_VERTEX_ARRAY_BIT') end,
  function() try('PopClientAttrib', gl.PopClientAttrib) end,
  function()
    if not label or math.random() < 0.3 then
      label = TextFrame_Make('list ' .. math.random(100))
      label:UpdateSize(200, 40)
    end
    label:SetPosition(math.random(0, 800), math.random(0, 700), 0, 0, 1023, 767)
    try('text', label.Render, label)
  end,
  -- Units up to beyond what the driver has, left active for the engine's
  -- texture matrix; render modes gl has no buffers for.
  function() try('ActiveTexture', gl.ActiveTexture, math.random(1, 300)) end,
  function()
    try('TextureMatrix', function()
      gl.MatrixMode('TEXTURE') gl.LoadIdentity() gl.MatrixMode('MODELVIEW')
    end)
  end,
  function()
    local unit = math.random(1, 40)
    try('MultiTexCoord', gl.MultiTexCoord, unit, math.random(), math.random())
    try('ClientActiveTexture', gl.ClientActiveTexture, unit)
  end,
  function() try('RenderMode', gl.RenderMode, pick({'RENDER', 'FEEDBACK', 'SELECT'})) end,
  -- A picture (data/fuzz.png where the test gives one) bound, or let go.
  function()
    if #pictures == 0 or math.random() < 0.2 then pictures[#pictures + 1] = Texture('fuzz') end
    local picture = #pictures > 0 and pick(pictures)
    if not picture then return end  -- no picture file
    try('SetTexture', picture.SetTexture, picture)
    if math.random() < 0.7 then try('Rect', gl.Rect, 0, 0, 4, 4) end
    try('SetNoTexture', SetNoTexture)
  end,
  -- The text frame and pictures a list may have drawn, collected.
  function()
    if math.random() < 0.5 then label = nil end
    if #pictures > 0 then table.remove(pictures, math.random(#pictures)) end
    collectgarbage(math.random() < 0.5 and 'collect' or 'step')
  end,
}
-- Weights: lists and vertices come up most.
local kWeights = {6, 6, 8, 3, 2, 3, 6, 6, 8, 3, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1,
                  1, 1, 1, 1, 1, 2, 1}
local bag = {}
for i, w in ipairs(kWeights) do for _ = 1, w do bag[#bag + 1] = steps[i] end end

-- Index ranges, the stipple under the pixel-store settings, and copies from
-- the window under pixel transfer, compiled and run.
local copied
local range_steps = {
  function()
    local indices = {}
    for i = 1, math.random(0, 6) do indices[i] = math.random(0, 12) end
    try('DrawRangeElements', gl.DrawRangeElements, pick(kModes), math.random(0, 8),
        math.random(0, 10), math.random(0, #indices), 'UNSIGNED_BYTE', indices)
  end,
  function()
    local prefix = math.random() < 0.5 and 'UNPACK_' or 'PACK_'
    gl.PixelStore(prefix .. pick({'SKIP_ROWS', 'SKIP_PIXELS', 'ROW_LENGTH'}),
                  math.random() < 0.5 and 0 or math.random(0, 40))
    gl.PixelStore(prefix .. 'ALIGNMENT', pick({1, 2, 4, 8}))
    if prefix == 'UNPACK_' then
      try('PolygonStipple', gl.PolygonStipple, numbers(128))
    else
      try('GetPolygonStipple', gl.GetPolygonStipple)
    end
  end,
  function()
    try('PixelTransfer', gl.PixelTransfer, pick({'RED_SCALE', 'BLUE_BIAS', 'MAP_COLOR'}),
        math.random(0, 2))
    copied = copied or GlTexture()
    try('BindTexture', gl.BindTexture, 'TEXTURE_2D', copied:get())
    try('CopyTexImage2D', gl.CopyTexImage2D, 'TEXTURE_2D', 0, 'RGBA8', math.random(0, 90),
        math.random(0, 90), math.random(1, 48), math.random(1, 48), 0)
    try('CopyTexSubImage2D', gl.CopyTexSubImage2D, 'TEXTURE_2D', 0, 0, 0, math.random(0, 90),
        math.random(0, 90), math.random(1, 32), math.random(1, 32))
    try('BindTexture', gl.BindTexture, 'TEXTURE_2D', 0)
  end,
}
for _, step in ipairs(range_steps) do bag[#bag + 1] = step end

-- Lists that draw inside their own Begin, and that hold strips and short
-- draws after whole primitives where a list called inside a Begin, or an
-- attribute new to a primitive after its first vertex, once made Mesa run
-- them vertex by vertex; each then called.
local empty = gl.GenLists(1)
gl.NewList(empty, 'COMPILE') gl.EndList()
local function filled(n)
  local t = {}
  for i = 1, n do t[i] = math.random(0, 63) end
  return t
end
local list_steps = {
  function()
    local l = name()
    try('NewList', gl.NewList, l, math.random() < 0.5 and 'COMPILE' or 'COMPILE_AND_EXECUTE')
    try('Begin', gl.Begin, pick(kModes))
    for _ = 1, math.random(1, 4) do
      local r = math.random(3)
      if r == 1 then
        try('DrawArrays', gl.DrawArrays, pick(kModes), 0, math.random(0, 3))
      elseif r == 2 then
        try('DrawElements', gl.DrawElements, pick(kModes), 'UNSIGNED_BYTE', {math.random(0, 3)})
      else
        try('Rect', gl.Rect, 0, 0, 2, 2)
      end
    end
    try('End', gl.End)
    try('EndList', gl.EndList)
    try('CallList(' .. l .. ')', gl.CallList, l)
  end,
  function()
    local n = pick({2, 60, 200, math.random(1, 3000)})
    try('VertexPointer', gl.VertexPointer, 2, 'FLOAT', filled(2 * n))
    try('ClientState', gl.EnableClientState, 'VERTEX_ARRAY')
    local l = name()
    try('NewList', gl.NewList, l, math.random() < 0.5 and 'COMPILE' or 'COMPILE_AND_EXECUTE')
    try('Begin', gl.Begin, 'POINTS')
    try('Vertex', gl.Vertex, 1, 1)
    if math.random() < 0.5 then try('CallList', gl.CallList, empty) else try('Color', gl.Color, 1, 0, 0) end
    try('Vertex', gl.Vertex, 2, 2)
    try('End', gl.End)
    try('Begin', gl.Begin, pick({'LINES', 'TRIANGLES', 'QUADS'}))
    for _ = 1, pick({2, 3, 4, 12}) do try('Vertex', gl.Vertex, math.random(0, 63), 7) end
    try('End', gl.End)
    if math.random() < 0.5 then
      try('DrawArrays', gl.DrawArrays, pick({'LINE_STRIP', 'TRIANGLE_STRIP', 'QUAD_STRIP', 'LINES'}),
          0, math.random(1, n))
    else
      try('DrawElements', gl.DrawElements, pick(kModes), 'UNSIGNED_SHORT', {math.random(0, n - 1)})
    end
    try('EndList', gl.EndList)
    try('CallList(' .. l .. ')', gl.CallList, l)
  end,
}
for _, step in ipairs(list_steps) do for _ = 1, 2 do bag[#bag + 1] = step end end

-- Framebuffers, draw buffers and vertices that grow.
local framebuffers, renderbuffers, textures = {}, {}, {}
-- One of the objects of `list`, now and then a new one.
local function object(list, make)
  if #list == 0 or math.random() < 0.2 then list[#list + 1] = make() end
  return list[math.random(#list)]:get()
end
local kAttachments = {'COLOR_ATTACHMENT0', 'DEPTH_ATTACHMENT'}
local kBuffers = {'FRONT', 'BACK', 'FRONT_AND_BACK', 'NONE', 'LEFT'}
local framebuffer_steps = {
  function()
    local name = math.random() < 0.3 and 0 or object(framebuffers, GlFramebuffer)
    try('BindFramebuffer', gl.BindFramebuffer,
        pick({'FRAMEBUFFER', 'READ_FRAMEBUFFER', 'DRAW_FRAMEBUFFER'}), name)
  end,
  function()
    -- A texture with a picture, or any name: the engine's glyph pages among them.
    local name = math.random(0, 40)
    if math.random() < 0.8 then
      name = object(textures, GlTexture)
      try('BindTexture', gl.BindTexture, 'TEXTURE_2D', name)
      try('TexImage2D', gl.TexImage2D, 'TEXTURE_2D', 0, 'RGBA', 8, 8, 0, 'RGBA', 'UNSIGNED_BYTE',
          numbers(256))
    end
    try('FramebufferTexture2D', gl.FramebufferTexture2D, 'FRAMEBUFFER', pick(kAttachments),
        'TEXTURE_2D', name, 0)
  end,
  function()
    local name = object(renderbuffers, GlRenderbuffer)
    try('BindRenderbuffer', gl.BindRenderbuffer, 'RENDERBUFFER', name)
    try('RenderbufferStorage', gl.RenderbufferStorage, 'RENDERBUFFER',
        pick({'RGBA8', 'DEPTH_COMPONENT16'}), math.random(1, 64), math.random(1, 64))
    try('FramebufferRenderbuffer', gl.FramebufferRenderbuffer, 'FRAMEBUFFER', pick(kAttachments),
        'RENDERBUFFER', name)
  end,
  function()
    local list = pick({framebuffers, renderbuffers, textures})
    if #list == 0 then return end
    local i = math.random(#list)
    if list == textures and math.random() < 0.5 then
      try('DeleteTextures', gl.DeleteTextures, {list[i]:get()})
    end
    table.remove(list, i)
    collectgarbage(math.random() < 0.3 and 'collect' or 'step')
  end,
  function() try('DrawBuffer', gl.DrawBuffer, pick(kBuffers)) end,
  function() try('ReadBuffer', gl.ReadBuffer, pick(kBuffers)) end,
  function()
    try('Begin', gl.Begin, pick(kModes))
    for _ = 1, math.random(1, 6) do try('Vertex', gl.Vertex, unpack(numbers(math.random(2, 4)))) end
    if math.random() < 0.8 then try('End', gl.End) end
  end,
}
local kFramebufferWeights = {3, 2, 1, 2, 1, 1, 4}
for i, w in ipairs(kFramebufferWeights) do
  for _ = 1, w do bag[#bag + 1] = framebuffer_steps[i] end
end

-- A program that fails validation (two kinds of sampler on one unit), in
-- use now and then: OpenGL refuses every Begin and draw meanwhile.
local failing = GlProgram()
do
  local fs = GlShader('FRAGMENT_SHADER')
  gl.ShaderSource(fs:get(), {'uniform sampler2D a; uniform samplerCube b; void main() { ',
                             'gl_FragColor = texture2D(a, vec2(0.5)) + textureCube(b, vec3(1.0)); }'})
  gl.CompileShader(fs:get())
  gl.AttachShader(failing:get(), fs:get())
  gl.LinkProgram(failing:get())
end
bag[#bag + 1] = function()
  try('UseProgram', gl.UseProgram, math.random() < 0.5 and failing:get() or 0)
end

-- Where the test defines PressF12, the game reloads once, at frame 3, with
-- a list and a Begin open; its counts go with the snapshot.
local state, reloading = 1, false
function fuckshit()
  if not PressF12 then return '' end
  local counts = {calls, #unexpected, frames}
  for _, refusal in ipairs(kRefusals) do counts[#counts + 1] = refused[refusal] or 0 end
  for i = 1, math.min(5, #unexpected) do print('unexpected: ' .. unexpected[i]) end
  return table.concat(counts, ' ')
end
function de_fuckshit(text)
  local counts = {}
  for n in text:gmatch('%d+') do counts[#counts + 1] = tonumber(n) end
  if #counts < 3 then return end
  state, calls, frames = 2, counts[1], counts[3]
  for i = 1, counts[2] do unexpected[i] = 'before the reload' end
  for i, refusal in ipairs(kRefusals) do
    if counts[3 + i] ~= 0 then refused[refusal] = counts[3 + i] end
  end
end

function render()
  if reloading then return end  -- the reload comes within a few frames
  for _ = 1, STEPS do pick(bag)() end
  -- Some frames end with a list or a Begin open, for the engine's drawing.
  if math.random() < 0.5 then try('End', gl.End) end
  if math.random() < 0.5 then try('EndList', gl.EndList) end
end

frames = 0
function UI_Loop()
  if reloading then return end
  frames = frames + 1
  if PressF12 and state == 1 and frames == 3 then
    try('EndList', gl.EndList)
    try('NewList', gl.NewList, name(), math.random() < 0.5 and 'COMPILE' or 'COMPILE_AND_EXECUTE')
    try('Begin', gl.Begin, pick(kModes))
    try('Vertex', gl.Vertex, 1, 2)
    PressF12()
    reloading = true
    return
  end
  if frames == FRAMES then
    local parts, total = {}, 0
    for _, refusal in ipairs(kRefusals) do
      total = total + (refused[refusal] or 0)
      if refused[refusal] then parts[#parts + 1] = refusal .. ' ' .. refused[refusal] end
    end
    print(string.format('gl list fuzz: %d calls, %d refused, %d unexpected', calls, total,
                        #unexpected))
    print('refusals: ' .. table.concat(parts, ', '))
    for i = 1, math.min(5, #unexpected) do print('unexpected: ' .. unexpected[i]) end
    TriggerExit()
  end
end
