-- Orvane: 1,000 text frames, each laid out and placed once, as a game keeps
-- its text frames, and drawn every frame.
local frames = {}
function wrap_init()
  local w, h = GetScreenX(), GetScreenY()
  for i = 1, 1000 do
    local f = TextFrame_Make('text frame ' .. i)
    f:UpdateSize(w, h)
    f:SetPosition((i % 10) * 100, math.floor(i / 10) * 7, 0, 0, w - 1, h - 1)
    frames[i] = f
  end
end
function render()
  for i = 1, 1000 do frames[i]:Render() end
end
function gcstep() collectgarbage('step') end
