-- The sample game: the engine's way in. Every call the engine makes into
-- the game passes through generic_wrap, so errors come back with a traceback
-- that names the objects involved.

function generic_wrap(f, ...)
  local results = { xpcall(f, function(err)
    return tostring(err) .. "\n" .. debugstack_annotated()
  end, ...) }
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end

-- Tag blocks of the rich text frame open and close with byte 1; building
-- them here keeps a following digit from turning into a Lua escape.
local function tag(...) return "\1" .. table.concat({ ... }) .. "\1" end

local kHelp = tag("J0", "B", "Cffcc33", "S1.4") .. "Dovrik sample" .. tag("/B", "Cffffff", "S1") .. "\n"
  .. "Press " .. tag("Cff8080") .. "S" .. tag("Cffffff") .. " for a sound, "
  .. tag("Cff8080") .. "P" .. tag("Cffffff") .. " for a screenshot, "
  .. tag("Cff8080") .. "B" .. tag("Cffffff") .. " for the frame-time bars, "
  .. tag("Cff8080") .. "F12" .. tag("Cffffff") .. " to reload the script, "
  .. tag("Cff8080") .. "Escape" .. tag("Cffffff") .. " to leave.\n"
  .. tag("I", "Ca0a0a0") .. "Counts and keys below survive a reload." .. tag("/I")

local kEchoLength = 8

-- The physics scene: metres to pixels, the floor's top, and the boxes that
-- drop on it when the script starts, as {x, y} of their centres in metres.
local kPixelsPerMetre = 40
local kFloorTop = 1
local kBoxHalf = 0.5
local kDrops = { { 14, 2 }, { 14.3, 3.5 }, { 13.8, 5 }, { 18, 2.5 }, { 18.6, 4 }, { 17.5, 5.5 } }

-- What survives F12 lives in here; the frames are remade with the script.
local game = {
  __name = "game", frames = 0, time = 0, reloads = 0, sounds = 0, shots = 0,
  keys = {}, quit_after = nil, bars = false, frames_in_second = 0,
}
local ui = {}
-- The world and its boxes are remade with the script, like the frames.
local physics = { boxes = {}, resting = false, pending = 0, steps = 0 }

local function line(text, r, g, b)
  local frame = TextFrame_Make(text)
  Text_SetColor(frame, r, g, b, 1)
  return frame
end

-- The working folder is the game folder; the shell tells its full path.
local function game_folder()
  local pipe = io.popen("pwd")
  local folder = pipe and pipe:read("*l")
  if pipe then pipe:close() end
  return folder
end

function game:start(platform, exe, ...)
  print("Dovrik sample on " .. platform .. ", screen " .. GetScreenX() .. "x" .. GetScreenY())
  -- "quit-after=N" among the arguments ends the game after N frames.
  for _, arg in ipairs({ ... }) do
    local frames = arg:match("^quit%-after=(%d+)$")
    if frames then self.quit_after = tonumber(frames) end
  end
  self.folder = game_folder()

  ui.help = FancyTextFrame_Make(kHelp)
  ui.title = line("Dovrik", 1, 1, 1)
  ui.keys = line("Keys: (none yet)", 0.6, 1, 0.6)
  ui.status = line("", 0.8, 0.8, 1)
  ui.texture = line("", 1, 0.8, 0.5)

  local tex = Texture("crate")
  ui.crate = tex
  if tex then
    -- The pixel's bytes come red first, in the lowest byte.
    local pixel, rgba = tex:GetPixel(0, 0), ""
    for _ = 1, 4 do
      rgba = rgba .. string.format("%02x", pixel % 256)
      pixel = math.floor(pixel / 256)
    end
    ui.texture:SetText(string.format("Texture %s: %dx%d, stored as %dx%d, top left pixel #%s",
      tostring(tex), tex:GetWidth(), tex:GetHeight(), tex:GetInternalWidth(),
      tex:GetInternalHeight(), rgba))
  else
    ui.texture:SetText("Texture crate: not found in data/")
  end
  print(ui.texture:GetText())
  self:show_keys()
  self:show_status()
  self:drop_boxes()
end

-- A floor along the bottom of the screen and a few boxes above it.
function game:drop_boxes()
  local world = b2.World(b2.Vec2(0, -10), true)
  local floor_shape = b2.PolygonShape()
  local width = GetScreenX() / kPixelsPerMetre
  floor_shape:SetAsBox(width / 2, 0.5, b2.Vec2(width / 2, kFloorTop - 0.5), 0)
  world:CreateBody(b2.BodyDef()):CreateFixture(floor_shape, 0)

  local def, box = b2.BodyDef(), b2.PolygonShape()
  def.type = b2.BodyDef.dynamicBody
  box:SetAsBox(kBoxHalf, kBoxHalf)
  local fixture = b2.FixtureDef()
  fixture.shape, fixture.density, fixture.friction = box, 1, 0.6
  for i, at in ipairs(kDrops) do
    def.position = b2.Vec2(at[1], at[2])
    local body = world:CreateBody(def)
    body:CreateFixture(fixture)
    physics.boxes[i] = { body = body }
  end
  physics.world = world
end

-- The world moves in steps of a sixtieth of a second, as many as the time
-- since the last frame holds: frames come as fast as the display allows, or
-- with no display rate as fast as they can, so one step a frame would run
-- the world at the frame rate. A longer stall than kMostBehind is not
-- caught up.
local kStep = 1 / 60
local kMostBehind = 0.25

function game:step_physics(ms)
  physics.pending = math.min(physics.pending + ms / 1000, kMostBehind)
  while physics.pending >= kStep do
    physics.world:Step(kStep, 8, 3)
    physics.pending = physics.pending - kStep
    physics.steps = physics.steps + 1
    self:note_rest()
  end
end

function game:note_rest()
  if physics.resting then return end
  for _, box in ipairs(physics.boxes) do
    if box.body.awake then return end
  end
  physics.resting = true
  print(string.format("%d boxes came to rest on the floor after %d steps (%.2f s), in frame %d",
    #physics.boxes, physics.steps, physics.steps * kStep, self.frames))
end

function game:show_keys()
  local text = #self.keys > 0 and table.concat(self.keys, "  ") or "(none yet)"
  ui.keys:SetText("Keys: " .. text)
end

function game:show_status(extra)
  ui.status:SetText(string.format("Reloads %d, sounds %d, screenshots %d, bars %s%s",
    self.reloads, self.sounds, self.shots, self.bars and "on" or "off", extra or ""))
end

-- Degrees a second the crate turns.
local kTurnRate = 45

function game:update(ms)
  self.frames = self.frames + 1
  -- By the second frame the first is on the screen; a headless run
  -- (./dev.sh run) takes its screenshot on this line.
  if self.frames == 2 then print("the window shows the game") end
  self:step_physics(ms)
  ui.angle = ((ui.angle or 0) + ms * kTurnRate / 1000) % 360
  self.time = self.time + ms
  self.frames_in_second = self.frames_in_second + 1
  if self.time >= 1000 then
    ui.title:SetText(string.format("Dovrik: frame %d, %.1f frames a second",
      self.frames, self.frames_in_second * 1000 / self.time))
    self.time = 0
    self.frames_in_second = 0
  end
  if self.quit_after and self.frames >= self.quit_after then
    print("leaving after " .. self.frames .. " frames")
    TriggerExit()
  end
end

function game:screenshot()
  self.shots = self.shots + 1
  local name = string.format("screenshot-%s-%d.png", os.date("%Y%m%d-%H%M%S"), self.shots)
  local path = self.folder and (self.folder .. "/" .. name) or name
  if ScreenshotTo(name) then
    print("screenshot saved to " .. path)
    self:show_status(", last " .. name)
  else
    print("screenshot could not be written to " .. path)
    self:show_status(", screenshot failed")
  end
end

-- Actions on a fresh press (a quick second press comes as "press_double"); a
-- held key repeats none of them.
local actions = {
  s = function(self)
    PlaySound_Core("blip", 0.8)
    self.sounds = self.sounds + 1
    self:show_status()
  end,
  p = function(self) self:screenshot() end,
  printscreen = function(self) self:screenshot() end,
  b = function(self)
    self.bars = not self.bars
    Perfbar_Set(self.bars)
    print("frame-time bars " .. (self.bars and "on" or "off"))
    self:show_status()
  end,
  escape = function() TriggerExit() end,
}

-- Space, Tab and the like have no name but type a character.
function game:key(key, char, event)
  if event ~= "press" and event ~= "press_double" then return end
  local shown = key or ("'" .. (char or "?") .. "'")
  table.insert(self.keys, shown)
  if #self.keys > kEchoLength then table.remove(self.keys, 1) end
  self:show_keys()
  print("keys: " .. table.concat(self.keys, " "))
  local action = key and actions[key]
  if action then action(self) end
end

function wrap_init(...) game:start(...) end
function UI_Loop(ms) game:update(ms) end
function UI_Key(key, char, event) game:key(key, char, event) end
function gcstep() collectgarbage("step") end

-- Text down the left side, each below the last, the crate turning over it
-- on the right, and the boxes on the floor.
local kLayout = { "help", "title", "keys", "status", "texture" }

-- The floor a grey band below its top, and each box a quad turned with its
-- body; the y axis points down on the screen and up in the world.
local function draw_boxes(w, h)
  local m = kPixelsPerMetre
  SetNoTexture()
  gl.Color(0.35, 0.35, 0.4, 1)
  gl.Begin("QUADS")
  gl.Vertex(0, h - kFloorTop * m) gl.Vertex(w, h - kFloorTop * m)
  gl.Vertex(w, h) gl.Vertex(0, h)
  gl.End()
  local half = kBoxHalf * m
  for i, box in ipairs(physics.boxes) do
    local p = box.body.position
    gl.Color(0.6 + 0.06 * i, 0.5, 0.3, 1)
    gl.PushMatrix()
    gl.Translate(p.x * m, h - p.y * m, 0)
    gl.Rotate(-math.deg(box.body.angle), 0, 0, 1)
    gl.Begin("QUADS")
    gl.Vertex(-half, -half) gl.Vertex(half, -half) gl.Vertex(half, half) gl.Vertex(-half, half)
    gl.End()
    gl.PopMatrix()
  end
end

-- The crate at three times its size, centred on (x, y). Its picture sits in
-- the top left of a larger power-of-two texture, so the corners' texture
-- coordinates stop at the picture's share of it.
local function draw_crate(x, y)
  local tex = ui.crate
  if not tex then return end
  local u, v = tex:GetWidth() / tex:GetInternalWidth(), tex:GetHeight() / tex:GetInternalHeight()
  local half_w, half_h = tex:GetWidth() * 1.5, tex:GetHeight() * 1.5
  tex:SetTexture()
  gl.Color(1, 1, 1, 1)
  gl.PushMatrix()
  gl.Translate(x, y, 0)
  gl.Rotate(ui.angle or 0, 0, 0, 1)
  gl.Begin("QUADS")
  gl.TexCoord(0, 0) gl.Vertex(-half_w, -half_h)
  gl.TexCoord(u, 0) gl.Vertex(half_w, -half_h)
  gl.TexCoord(u, v) gl.Vertex(half_w, half_h)
  gl.TexCoord(0, v) gl.Vertex(-half_w, half_h)
  gl.End()
  gl.PopMatrix()
  SetNoTexture()
end

function render()
  local w, h = GetScreenX(), GetScreenY()
  -- The text's own share of the render bar, in yellow.
  local timing = Perfbar_Init(0.9, 0.8, 0.1)
  local y = 20
  for _, name in ipairs(kLayout) do
    local frame = ui[name]
    frame:UpdateSize(w - 40, h)
    frame:SetPosition(20, y, 0, 0, w - 1, h - 1)
    frame:Render()
    y = y + frame:GetHeight() + 12
  end
  draw_boxes(w, h)
  timing:Destroy()
  draw_crate(w - 240, h / 2)
end

-- A reload (F12) keeps the counts and the key echo.
function fuckshit()
  return string.format("%d %d %d %d %s|%s", game.frames, game.reloads, game.sounds, game.shots,
    tostring(game.bars), table.concat(game.keys, "\t"))
end

function de_fuckshit(saved)
  local frames, reloads, sounds, shots, bars, keys =
    tostring(saved):match("^(%d+) (%d+) (%d+) (%d+) (%a+)|(.*)$")
  if frames then
    game.frames, game.reloads = tonumber(frames), tonumber(reloads) + 1
    game.sounds, game.shots, game.bars = tonumber(sounds), tonumber(shots), bars == "true"
    Perfbar_Set(game.bars)
    game.keys = {}
    for key in keys:gmatch("[^\t]+") do table.insert(game.keys, key) end
  end
  print(string.format("reloaded at frame %d (reload %d), keys kept: %s", game.frames,
    game.reloads, table.concat(game.keys, " ")))
  game:show_keys()
  game:show_status()
end
