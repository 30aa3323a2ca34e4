// The script's screenshots: what the window last showed, as a PNG file.
#pragma once

#include <string>

// False when the file cannot be written or the window has no area.
bool ScreenshotTo(const std::string& path);
