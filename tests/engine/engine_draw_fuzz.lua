-- A game that leaves OpenGL in random legal states before each of the
-- engine's own draws: client arrays enabled with a table, with one of a
-- single vertex or with none; other active and client texture units, with
-- texturing on; moved texture and projection matrices; full client attribute
-- stacks; lists compiled in either mode; a Begin open, run or compiled; pixel
-- transfer scales, biases and maps; a program in use; generated texture
-- coordinates; a framebuffer bound, the front buffer drawn to. The draws are
-- text frames of both kinds, textures (made inside lists too) and
-- SetNoTexture; the frame-time bars draw after each render under the state it
-- left. Every call runs under pcall; an error that is not one of gl's known
-- refusals is unexpected, and so is a draw that leaves the pixel transfer or
-- the program in use other than it found them.
-- ENGINE_DRAW_SEED (set by the test, or by hand) picks the run.

function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function fuckshit() return '' end
function gcstep() end

local FRAMES, STEPS = 8, 60
math.randomseed(ENGINE_DRAW_SEED or 1)
Perfbar_Set(true)

local draws, unexpected = 0, {}
local kRefusals = {'Array too short in', 'No array in', 'Vertex out of range in',
                   'Count out of range in', 'Outside Begin in', 'List in use in',
                   'Inside Begin in'}

local function pick(list) return list[math.random(#list)] end

local function try(what, f, ...)
  local ok, err = pcall(f, ...)
  if ok then return true end
  for _, refusal in ipairs(kRefusals) do
    if string.find(err, refusal, 1, true) then return false end
  end
  unexpected[#unexpected + 1] = what .. ': ' .. tostring(err)
  return false
end

local function numbers(n)
  local t = {}
  for i = 1, n do t[i] = math.random() end
  return t
end

local label = TextFrame_Make('Random state, all glyphs: AbcWg!?0123456789')
Text_SetColor(label, 1, 1, 1, 1)
local fancy = FancyTextFrame_Make('\1J0Cffffff\1Plain \1B\1bold \1U\1under\1/U\1 \1I\1it')
local crate = Texture('crate')

-- What the game has open, so that each frame ends with OpenGL as it was.
local compiling, begun, pushed = false, false, 0

-- Two programs: one paints, one samples unit 1's texture.
local function shader(kind, source)
  local s = GlShader(kind)
  gl.ShaderSource(s:get(), {source})
  gl.CompileShader(s:get())
  return s
end
local programs, shaders = {}, {
  shader('VERTEX_SHADER', 'void main() { gl_TexCoord[0] = gl_MultiTexCoord0; ' ..
                          'gl_Position = ftransform(); }'),
  shader('FRAGMENT_SHADER', 'uniform vec4 tint; void main() { gl_FragColor = tint; }'),
  shader('FRAGMENT_SHADER', 'uniform sampler2D picture; ' ..
                            'void main() { gl_FragColor = texture2D(picture, gl_TexCoord[0].st); }'),
}
for i = 2, 3 do
  local p = GlProgram()
  gl.AttachShader(p:get(), shaders[1]:get())
  gl.AttachShader(p:get(), shaders[i]:get())
  gl.LinkProgram(p:get())
  programs[#programs + 1] = p
end

-- Each mode with the range of integers gl.PixelTransfer is given.
local kTransfer = {
  {'MAP_COLOR', 0, 1}, {'MAP_STENCIL', 0, 1}, {'INDEX_SHIFT', -2, 2}, {'INDEX_OFFSET', -2, 2},
  {'RED_SCALE', 0, 2}, {'GREEN_SCALE', 0, 2}, {'BLUE_SCALE', 0, 2}, {'ALPHA_SCALE', 0, 2},
  {'DEPTH_SCALE', 0, 2}, {'RED_BIAS', -1, 1}, {'GREEN_BIAS', -1, 1}, {'BLUE_BIAS', -1, 1},
  {'ALPHA_BIAS', -1, 1}, {'DEPTH_BIAS', -1, 1},
}
local kMaps = {'PIXEL_MAP_R_TO_R', 'PIXEL_MAP_G_TO_G', 'PIXEL_MAP_B_TO_B', 'PIXEL_MAP_A_TO_A',
               'PIXEL_MAP_I_TO_R', 'PIXEL_MAP_I_TO_G', 'PIXEL_MAP_I_TO_B', 'PIXEL_MAP_I_TO_A',
               'PIXEL_MAP_I_TO_I', 'PIXEL_MAP_S_TO_S'}
local kTexGens = {'TEXTURE_GEN_S', 'TEXTURE_GEN_T', 'TEXTURE_GEN_R', 'TEXTURE_GEN_Q'}

local kArrays = {'FOG_COORD_ARRAY', 'SECONDARY_COLOR_ARRAY', 'COLOR_ARRAY', 'NORMAL_ARRAY',
                 'TEXTURE_COORD_ARRAY', 'VERTEX_ARRAY', 'EDGE_FLAG_ARRAY', 'INDEX_ARRAY'}

local changes = {
  function() gl.EnableClientState(pick(kArrays)) end,
  function() gl.DisableClientState(pick(kArrays)) end,
  function() gl.EnableVertexAttribArray(math.random(0, 15)) end,
  function() gl.DisableVertexAttribArray(math.random(0, 15)) end,
  function() gl.ClientActiveTexture(math.random(1, 8)) end,
  function() gl.ActiveTexture(math.random(1, 8)) end,
  function() gl.Enable('TEXTURE_2D') end,
  function() gl.Disable('TEXTURE_2D') end,
  function() gl.TexCoordPointer(pick({1, 2, 3, 4}), 'FLOAT', numbers(4 * math.random(1, 3))) end,
  function() gl.ColorPointer(4, 'FLOAT', numbers(4)) end,
  function() gl.VertexPointer(2, 'FLOAT', numbers(2 * math.random(1, 40))) end,
  function()
    gl.MatrixMode(pick({'TEXTURE', 'PROJECTION', 'MODELVIEW'}))
    if math.random(2) == 1 then gl.Scale(math.random() * 3, math.random() * 3, 1) end
    if math.random(2) == 1 then gl.Translate(math.random(), math.random(), 0) end
  end,
  function()
    if pushed < 16 then gl.PushClientAttrib('CLIENT_VERTEX_ARRAY_BIT') pushed = pushed + 1 end
  end,
  function() if pushed > 0 then gl.PopClientAttrib() pushed = pushed - 1 end end,
  function()
    if not compiling and not begun then
      compiling = true
      gl.NewList(gl.GenLists(1), pick({'COMPILE', 'COMPILE_AND_EXECUTE'}))
    end
  end,
  function() if compiling and not begun then gl.EndList() compiling = false end end,
  function()
    if not begun then
      begun = true
      gl.Begin(pick({'POLYGON', 'TRIANGLES', 'QUADS', 'LINE_STRIP'}))
      if math.random(2) == 1 then gl.Vertex(1, 2, 3) gl.Normal(0, 0, 1) end
    end
  end,
  function() if begun then gl.End() begun = false end end,
  function()
    local mode = pick(kTransfer)
    gl.PixelTransfer(mode[1], math.random(mode[2], mode[3]))
  end,
  function()
    local values = {}
    for i = 1, pick({1, 2, 4, 8}) do values[i] = math.random() end
    gl.PixelMap(pick(kMaps), values)
  end,
  function() gl.UseProgram(math.random(3) == 1 and 0 or pick(programs):get()) end,
  function() gl.Enable(pick(kTexGens)) end,
  function() gl.Disable(pick(kTexGens)) end,
}

-- A framebuffer drawing to a texture, bound or not, and the window's buffers.
local framebuffer
local framebuffer_changes = {
  function()
    if not framebuffer then
      if begun or compiling then return end
      framebuffer = {GlFramebuffer(), GlTexture()}
      gl.BindTexture('TEXTURE_2D', framebuffer[2]:get())
      gl.TexImage2D('TEXTURE_2D', 0, 'RGBA', 4, 4, 0, 'RGBA', 'FLOAT', numbers(64))
      gl.BindTexture('TEXTURE_2D', 0)
      gl.BindFramebuffer('FRAMEBUFFER', framebuffer[1]:get())
      gl.FramebufferTexture2D('FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'TEXTURE_2D',
                              framebuffer[2]:get(), 0)
    end
    gl.BindFramebuffer('FRAMEBUFFER', math.random(2) == 1 and 0 or framebuffer[1]:get())
  end,
  function() gl.DrawBuffer(pick({'BACK', 'FRONT', 'FRONT_AND_BACK'})) end,
}
for _, change in ipairs(framebuffer_changes) do changes[#changes + 1] = change end

local engine_draws = {
  function()
    label:UpdateSize(1024, 768)
    label:SetPosition(math.random(0, 600), math.random(0, 700), 0, 0, 1023, 767)
    label:Render()
  end,
  function()
    fancy:UpdateSize(math.random(50, 400), 768)
    fancy:SetPosition(math.random(0, 600), math.random(0, 700), 0, 0, 1023, 767)
    fancy:Render()
  end,
  function()
    local t = math.random(3) == 1 and Texture('crate') or crate
    t:SetTexture()
    if not begun then gl.Rect(math.random(0, 900), math.random(0, 700), 1000, 760) end
  end,
  function() SetNoTexture() end,
  -- Texts one after another, with nothing of the script's between them but
  -- the engine's own calls: what comes after a plain text finds texturing
  -- off (a fancy frame with nothing to draw leaves it as it was).
  function()
    local last
    for _ = 1, math.random(2, 5) do
      last = math.random(2) == 1 and label or fancy
      last:UpdateSize(last == label and 1024 or math.random(50, 400), 768)
      last:SetPosition(math.random(0, 600), math.random(0, 700), 0, 0, 1023, 767)
      last:Render()
      if math.random(4) == 1 then
        crate:SetTexture()
        last = crate
      end
    end
    if last == label and not begun and not compiling and gl.IsEnabled('TEXTURE_2D') then
      unexpected[#unexpected + 1] = 'texturing on after a text'
    end
  end,
}

-- What a draw must leave as it found it: the pixel transfer, and whether a
-- program is in use (a uniform takes a value only then). Not asked inside
-- Begin, where OpenGL answers nothing, nor while a list is compiled, where the
-- probe would be recorded.
local function kept_state()
  if begun or compiling then return nil end
  local values = {}
  for i, mode in ipairs(kTransfer) do values[i] = gl.Get(mode[1])[1] end
  gl.GetError()
  gl.Uniform4f(-1, 0, 0, 0, 0)
  values[#values + 1] = gl.GetError()
  return values
end

local function same(a, b)
  if not a or not b then return true end
  for i = 1, #a do
    if a[i] ~= b[i] then return false end
  end
  return true
end

local function close_all()
  if begun then try('End', gl.End) begun = false end
  if compiling then try('EndList', gl.EndList) compiling = false end
  while pushed > 0 do try('PopClientAttrib', gl.PopClientAttrib) pushed = pushed - 1 end
  for _, a in ipairs(kArrays) do try('Disable', gl.DisableClientState, a) end
  for _, mode in ipairs(kTransfer) do
    try('PixelTransfer', gl.PixelTransfer, mode[1], mode[1]:find('SCALE') and 1 or 0)
  end
  try('UseProgram', gl.UseProgram, 0)
  for unit = 1, 8 do
    try('ActiveTexture', gl.ActiveTexture, unit)
    try('Disable', gl.Disable, 'TEXTURE_2D')
    for _, gen in ipairs(kTexGens) do try('Disable', gl.Disable, gen) end
    try('ClientActiveTexture', gl.ClientActiveTexture, unit)
    try('Disable', gl.DisableClientState, 'TEXTURE_COORD_ARRAY')
    try('LoadIdentity', function() gl.MatrixMode('TEXTURE') gl.LoadIdentity() end)
  end
  try('ActiveTexture', gl.ActiveTexture, 1)
  try('ClientActiveTexture', gl.ClientActiveTexture, 1)
  for i = 0, 15 do try('DisableVertexAttribArray', gl.DisableVertexAttribArray, i) end
  try('MatrixMode', gl.MatrixMode, 'MODELVIEW')
end

frames = 0
function render()
  for _ = 1, STEPS do
    for _ = 1, math.random(0, 4) do try('state', pick(changes)) end
    draws = draws + 1
    local before = kept_state()
    try('draw', pick(engine_draws))
    if not same(before, kept_state()) then
      unexpected[#unexpected + 1] = 'a draw changed the pixel transfer or the program in use'
    end
  end
  -- The bars draw under what this frame leaves.
  if math.random(2) == 1 then close_all() end
end

function UI_Loop()
  close_all()
  frames = frames + 1
  if frames == FRAMES then
    print(string.format('engine draw fuzz: %d draws, %d unexpected', draws, #unexpected))
    for i = 1, math.min(#unexpected, 10) do print(unexpected[i]) end
    TriggerExit()
  end
end
