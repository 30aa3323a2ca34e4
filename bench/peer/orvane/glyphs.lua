-- Orvane: 94 texts of one glyph each (codes 33-126) at GLYPH_PX pixels, all
-- made in the fifth frame, or with ONE_A_FRAME=1 one more each frame from
-- the fifth on; each is laid out and placed once, when made, and every
-- text made so far is drawn every frame.
local px, one_a_frame = tonumber(os.getenv('GLYPH_PX')), os.getenv('ONE_A_FRAME') == '1'
local frames, frame = {}, 0
function render()
  frame = frame + 1
  if frame < 5 then return end
  local w, h = GetScreenX(), GetScreenY()
  local want = one_a_frame and math.min(#frames + 1, 94) or 94
  while #frames < want do
    local i = #frames + 1
    local f = TextFrame_Make(string.char(32 + i))
    f:SetTextSize((px + 0.5) / h)
    f:UpdateSize(w, h)
    f:SetPosition((i % 10) * 100, math.floor(i / 10) * 70, 0, 0, w - 1, h - 1)
    frames[i] = f
  end
  for _, f in ipairs(frames) do f:Render() end
end
function gcstep() collectgarbage('step') end
