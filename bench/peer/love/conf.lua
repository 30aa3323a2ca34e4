-- The same window as Orvane's, vertical sync asked for as Orvane always
-- asks for it.
function love.conf(t)
  t.window.title = 'peer'
  t.window.width = 1024
  t.window.height = 768
  t.window.vsync = 1
end
