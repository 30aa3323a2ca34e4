-- The same window as Orvane's, which also waits for vertical sync.
function love.conf(t)
  t.window.title = 'peer'
  t.window.width = 1024
  t.window.height = 768
  t.window.vsync = 1
end
