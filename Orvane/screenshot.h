// Screenshots on the script's request.
#pragma once

#include <string>

// Writes what the window shows (its front buffer) to path as an 8-bit RGBA
// PNG, top row first. False, and no file touched, while the window has no
// area; false when path cannot be opened for writing.
bool ScreenshotTo(const std::string& path);

struct lua_State;
void RegisterScreenshot(lua_State* L);
