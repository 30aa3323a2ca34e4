-- Orvane: ten 2000x2000 PNG pictures loaded in the second frame and drawn
-- at 100 pixels square every frame, dropped and collected in the
-- twentieth; reports the resident size with all ten loaded (frame 10) and
-- after the drop (the last frame).
local pictures = {}
function update(n)
  if n == 2 then
    for i = 1, 10 do pictures[i] = Texture('picture' .. i) end
  elseif n == 10 then
    figure('held_MiB', rss())
  elseif n == 20 then
    pictures = {}
    collectgarbage('collect')
    collectgarbage('collect')
  elseif n == tonumber(os.getenv('QUIT_AFTER')) then
    figure('dropped_MiB', rss())
  end
end
function render()
  for i, p in pairs(pictures) do
    p:SetTexture()
    gl.Color(1, 1, 1, 1)
    gl.Begin('QUADS')
    gl.TexCoord(0, 0) gl.Vertex(i * 10, 0) gl.TexCoord(1, 0) gl.Vertex(i * 10 + 100, 0)
    gl.TexCoord(1, 1) gl.Vertex(i * 10 + 100, 100) gl.TexCoord(0, 1) gl.Vertex(i * 10, 100)
    gl.End()
    SetNoTexture()
  end
end
