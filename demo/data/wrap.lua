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

local game = { __name = "game", frames = 0, time = 0, reloads = 0, quit_after = nil }
local label

function game:start(platform, exe, ...)
  print("Dovrik sample on " .. platform .. ", screen " .. GetScreenX() .. "x" .. GetScreenY())
  label = TextFrame_Make("Dovrik")
  Text_SetColor(label, 1, 1, 1, 1)
  -- "quit-after=N" among the arguments ends the game after N frames.
  for _, arg in ipairs({ ... }) do
    local frames = arg:match("^quit%-after=(%d+)$")
    if frames then self.quit_after = tonumber(frames) end
  end
end

function game:update(ms)
  self.frames = self.frames + 1
  self.time = self.time + ms
  if self.time >= 1000 then
    print(string.format("%d frames in %d ms", self.frames, self.time))
    label:SetText(string.format("Dovrik: frame %d", self.frames))
    self.time = 0
  end
  if self.quit_after and self.frames >= self.quit_after then
    print("leaving after " .. self.frames .. " frames")
    TriggerExit()
  end
end

function wrap_init(...) game:start(...) end
function UI_Loop(ms) game:update(ms) end
function UI_Key(key, char, event) print("key", key, char, event) end
function gcstep() collectgarbage("step") end
-- A line of text in the corner; the engine's test board shows that the
-- scene is drawn.
function render()
  label:UpdateSize(GetScreenX(), GetScreenY())
  label:SetPosition(20, 20, 0, 0, GetScreenX() - 1, GetScreenY() - 1)
  label:Render()
  return true
end

-- A reload (F12) keeps the frame count.
function fuckshit() return tostring(game.frames) end
function de_fuckshit(saved)
  game.frames = tonumber(saved) or 0
  game.reloads = game.reloads + 1
  print("reloaded at frame " .. game.frames)
end
