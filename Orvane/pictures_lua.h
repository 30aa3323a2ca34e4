// The script's textures and screenshots.
#pragma once

struct lua_State;

// Texture, SetNoTexture, ScreenshotTo and the class WrappedTex_Internal.
void RegisterPictureFunctions(lua_State* L);
