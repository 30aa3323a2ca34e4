// Frames that show a picture or a shape and take no input: a picture
// scaled to keep its proportions, a picture tiled at its natural size, and
// an arrow drawn by its view.
#pragma once

#include <string>

#include "Wexel/Base.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/frames/WexelFrameBase.h"
#include "Wexel/platform/InputStream.h"

class Image;
class WexelTexture;

// What the two picture frames share: a texture, owned unless the caller
// handed in one of its own, and a tint. A picture that cannot be read
// stops the program (a fatal assertion naming the frame's line).
class TexturedFrame : public WexelFrame {
 public:
  ~TexturedFrame() override;

  const WexelTexture* GetTexture() const { return texture_; }
  const Color& GetColor() const { return color_; }

 protected:
  // Pixels of the key colour (within tolerance) become transparent.
  TexturedFrame(int assert_line, InputStream stream, const Color& key, int tolerance,
                const Color& color);
  TexturedFrame(int assert_line, InputStream stream, const Color& color);
  // The image stays the caller's and must outlive the frame.
  TexturedFrame(int assert_line, const Image* image, const Color& color);
  // The caller's texture, not owned.
  TexturedFrame(int assert_line, WexelTexture* texture, const Color& color);

  const Image* GetImage() const;

  bool owns_texture_;
  WexelTexture* texture_;
  Color color_;
};

// The largest size of the picture's proportions inside the offered size,
// the picture stretched over it.
class ImageFrame : public TexturedFrame {
 public:
  ImageFrame(InputStream stream, const Color& key, int tolerance, const Color& color);
  ImageFrame(InputStream stream, const Color& color);
  ImageFrame(const Image* image, const Color& color);
  ImageFrame(WexelTexture* texture, const Color& color);

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
};

// Takes the offered size and repeats the picture over it, one texel per
// pixel for pictures of power-of-two sizes.
class TiledTextureFrame : public TexturedFrame {
 public:
  TiledTextureFrame(InputStream stream, const Color& key, int tolerance, const Color& color);
  TiledTextureFrame(InputStream stream, const Color& color);
  TiledTextureFrame(const Image* image, const Color& color);
  TiledTextureFrame(WexelTexture* texture, const Color& color);

  std::string GetType() const override;
  void Render() const override;
};

// Directions: 0 up, 1 right, 2 down, 3 left.
class ArrowFrame : public WexelFrame {
 public:
  ArrowFrame(int direction, ArrowView* view);

  int GetDirection() const { return direction_; }

  std::string GetType() const override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  int direction_;
  ArrowView* view_;
};
