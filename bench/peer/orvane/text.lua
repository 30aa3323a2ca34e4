-- Orvane: 1,000 text frames, each sized, placed and drawn every frame.
function generic_wrap(f, ...) return f(...) end
local frames = {}
function wrap_init()
  for i = 1, 1000 do frames[i] = TextFrame_Make('text frame ' .. i) end
end
function render()
  local w, h = GetScreenX(), GetScreenY()
  for i, f in ipairs(frames) do
    f:UpdateSize(w, h)
    f:SetPosition((i % 10) * 100, math.floor(i / 10) * 7, 0, 0, w - 1, h - 1)
    f:Render()
  end
end
function gcstep() collectgarbage('step') end
