// The script's screenshots: what the window last showed, as a PNG file.
#pragma once

#include <string>

// False when the path names no regular file that can be written, the window
// has no area or its picture cannot be read (then the file is not touched);
// a picture that fails halfway is removed again.
bool ScreenshotTo(const std::string& path);
