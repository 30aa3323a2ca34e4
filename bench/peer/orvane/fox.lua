-- Orvane: 100 texts of about 30 distinct glyphs, text i at 462 + i pixels,
-- made, laid out and placed in the first frame, all drawn every frame.
local frames = {}
function render()
  local w, h = GetScreenX(), GetScreenY()
  for i = #frames + 1, 100 do
    local f = TextFrame_Make('The quick brown fox jumps over 0123456789')
    f:SetTextSize((462 + i + 0.5) / h)
    f:UpdateSize(w, h)
    f:SetPosition((i % 10) * 90, (i % 7) * 60, 0, 0, w - 1, h - 1)
    frames[i] = f
  end
  for i = 1, 100 do frames[i]:Render() end
end
function gcstep() collectgarbage('step') end
