// The script's screenshots: what the window last showed, as a PNG file.
#pragma once

#include <string>

// False when the path names no regular file that can be written, or the
// window has no area; a picture that fails halfway is removed again.
bool ScreenshotTo(const std::string& path);
