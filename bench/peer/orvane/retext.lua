-- Orvane: 1,000 text frames whose texts all change every frame (the same
-- 1,000 texts, passed on by one frame each time): each is set, laid out,
-- placed and drawn every frame.
local frames, frame = {}, 0
function wrap_init()
  for i = 1, 1000 do frames[i] = TextFrame_Make('') end
end
function render()
  frame = frame + 1
  local w, h = GetScreenX(), GetScreenY()
  for i = 1, 1000 do
    local f = frames[i]
    f:SetText('text frame ' .. ((i + frame) % 1000 + 1))
    f:UpdateSize(w, h)
    f:SetPosition((i % 10) * 100, math.floor(i / 10) * 7, 0, 0, w - 1, h - 1)
    f:Render()
  end
end
function gcstep() collectgarbage('step') end
