-- Orvane: 100 texts of about 30 distinct glyphs, text i at 462 + i pixels,
-- all drawn every frame.
function generic_wrap(f, ...) return f(...) end
function wrap_init() end
local frames = {}
function render()
  local w, h = GetScreenX(), GetScreenY()
  for i = 1, 100 do
    if not frames[i] then
      frames[i] = TextFrame_Make('The quick brown fox jumps over 0123456789')
      frames[i]:SetTextSize((462 + i + 0.5) / h)
    end
    frames[i]:UpdateSize(w, h)
    frames[i]:SetPosition((i % 10) * 90, (i % 7) * 60, 0, 0, w - 1, h - 1)
    frames[i]:Render()
  end
end
function gcstep() collectgarbage('step') end
