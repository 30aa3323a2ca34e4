-- Orvane: 10,000 quads of QUAD_PX pixels, wound clockwise as drawn on the
-- screen, textured with a 16x16 picture, at the same places every frame,
-- blended as the window starts. ROAD=immediate sends them every frame with
-- gl.Begin, gl.TexCoord, gl.Vertex and gl.End; ROAD=arrays draws them from
-- client arrays whose tables are made once.
local road, px = os.getenv('ROAD'), tonumber(os.getenv('QUAD_PX'))
local tile, xs, ys, vertices, coords = nil, {}, {}, {}, {}
function wrap_init()
  tile = Texture('tile')
  for i = 0, 9999 do
    local x, y = (i % 100) * 10, math.floor(i / 100) * 7
    xs[i], ys[i] = x, y
    for _, corner in ipairs({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }) do
      vertices[#vertices + 1], vertices[#vertices + 2] = x + corner[1] * px, y + corner[2] * px
      coords[#coords + 1], coords[#coords + 2] = corner[1], corner[2]
    end
  end
end
function render()
  tile:SetTexture()
  gl.Color(1, 1, 1, 1)
  if road == 'arrays' then
    gl.EnableClientState('VERTEX_ARRAY')
    gl.EnableClientState('TEXTURE_COORD_ARRAY')
    gl.VertexPointer(2, 'FLOAT', vertices)
    gl.TexCoordPointer(2, 'FLOAT', coords)
    gl.DrawArrays('QUADS', 0, 40000)
    gl.DisableClientState('TEXTURE_COORD_ARRAY')
  else
    local TexCoord, Vertex = gl.TexCoord, gl.Vertex
    gl.Begin('QUADS')
    for i = 0, 9999 do
      local x, y = xs[i], ys[i]
      TexCoord(0, 0) Vertex(x, y)
      TexCoord(1, 0) Vertex(x + px, y)
      TexCoord(1, 1) Vertex(x + px, y + px)
      TexCoord(0, 1) Vertex(x, y + px)
    end
    gl.End()
  end
  SetNoTexture()
end
