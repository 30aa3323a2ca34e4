// Pictures for the script: an image file from data/ (or the working folder)
// made into an OpenGL texture that Lua owns.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

class Image;

class WrappedTex {
 public:
  // Takes the image; the texture is made from it at once.
  WrappedTex(Image* image, const std::string& name);
  ~WrappedTex();
  WrappedTex(const WrappedTex&) = delete;
  WrappedTex& operator=(const WrappedTex&) = delete;

  int GetWidth() const;
  int GetHeight() const;
  int GetInternalWidth() const;
  int GetInternalHeight() const;
  // Binds the texture for drawing, half a texel back, always magnified
  // without interpolation.
  void SetTexture() const;
  // The pixel's bytes, the first lowest; bytes beyond its depth are 0, but
  // the alpha of a picture without one, which is 255.
  uint32_t GetPixel(int x, int y) const;
  const std::string& GetName() const { return name_; }

 private:
  // Shared with the script's display lists that bind it, which draw it
  // for as long as they live.
  struct Picture;
  std::shared_ptr<Picture> picture_;
  std::string name_;
};

std::ostream& operator<<(std::ostream& out, const WrappedTex& tex);

// Null when none of data/<name>.png, data/<name>.jpg, <name>.png, <name>.jpg
// holds a picture.
WrappedTex* Texture(const std::string& name);
void SetNoTexture();
