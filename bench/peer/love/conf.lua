-- The same window as Orvane's; frames are not held back for the display.
function love.conf(t)
  t.window.title = 'peer'
  t.window.width = 1024
  t.window.height = 768
  t.window.vsync = 0
end
