// The read framebuffer while a Begin runs. Mesa 22 tests an incomplete
// framebuffer bound for reading alone again at every draw, and that test
// flushes the vertices it draws; when a vertex grows inside a Begin (a
// coordinate or an attribute more) while the window's front buffer is drawn
// to, the flush inside the flush waits for ever. Nothing reads between
// Begin and End, so there the read framebuffer is the draw framebuffer, and
// the script's is put back once OpenGL is outside again.
#pragma once

namespace lgl {

// Before a call that may take OpenGL inside Begin, where it runs now, and
// before the engine draws for the script (a text): answers whether it took
// a hold that ReleaseReadFramebuffer gives back.
bool HoldReadFramebuffer();
// Once OpenGL may be outside Begin again; puts the script's back where
// OpenGL answers that it is.
void ReleaseReadFramebuffer();

}  // namespace lgl
