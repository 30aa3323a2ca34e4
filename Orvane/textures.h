// Textures the script loads by name from data/ or the working folder. Lua
// owns each one; collecting it frees the GL texture at once.
#pragma once

#include <memory>
#include <ostream>
#include <string>

class Image;
class WexelTexture;

class WrappedTex {
 public:
  // Uploads the image as a texture with linear filters.
  WrappedTex(std::unique_ptr<Image> image, const std::string& name);
  ~WrappedTex();
  WrappedTex(const WrappedTex&) = delete;
  WrappedTex& operator=(const WrappedTex&) = delete;

  int GetWidth() const;
  int GetHeight() const;
  // The padded sizes, which are the GL texture's.
  int GetInternalWidth() const;
  int GetInternalHeight() const;

  // Binds for drawing: texture coordinates shifted back half a texel, and
  // magnified without interpolation. Leaves the matrix mode GL_MODELVIEW.
  void SetTexture() const;
  // The pixel's bytes, first byte lowest; 0 above what the pixel has.
  // Outside the picture a CHECK fails.
  unsigned GetPixel(int x, int y) const;

  const std::string& GetName() const { return name_; }

 private:
  std::unique_ptr<WexelTexture> texture_;
  std::unique_ptr<Image> image_;
  std::string name_;
};

// <texture "name">
std::ostream& operator<<(std::ostream& out, const WrappedTex& tex);

// The first of data/<name>.png, data/<name>.jpg, <name>.png, <name>.jpg that
// holds a picture (of any format Image reads); null when none does.
std::unique_ptr<WrappedTex> LoadScriptTexture(const std::string& name);

// Texturing off, the texture matrix reset, the matrix mode GL_MODELVIEW.
void SetNoTexture();
