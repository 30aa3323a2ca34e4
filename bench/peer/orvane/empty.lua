-- Orvane: a game that draws nothing.
function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function render() end
function gcstep() end
