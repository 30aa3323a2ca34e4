/*
 * Builds the picture frames and the arrow frame. Each TexturedFrame constructor gets a texture
 * from a stream (colour-keyed or plain), from an image, or from the caller, and passes it through
 * Checked, which stops the program when the texture is null. The constructor also records whether
 * the frame made the texture, so the destructor frees only its own. ImageFrame sizes itself to the
 * image's proportions and stretches the whole image over its rectangle. TiledTextureFrame repeats
 * the texture over whatever size it gets, and ArrowFrame leaves both sizing and drawing to its
 * ArrowView.
 */
#include "Wexel/widgets/Pictures.h"

#include <GL/glew.h>

#include "Wexel/OpenGl.h"
#include "Wexel/images/Image.h"

namespace {

const char kUnit[] = "Wexel/WexelFrameWidgets";
// Each frame kind hands the assertion its own fixed value, so a failed load tells an ImageFrame
// from a TiledTextureFrame.
constexpr int kImageFrameAssertLine = 175;
constexpr int kTiledTextureFrameAssertLine = 209;

// Returns the texture unchanged when the assertion passes, so the check can sit inside a member
// initializer.
WexelTexture* Checked(WexelTexture* texture, int line) {
  WX_ASSERT_AT(kUnit, line, texture != 0);
  return texture;
}

}  // namespace

// ---------------------------------------------------------------------------
// Textured frames

TexturedFrame::TexturedFrame(int assert_line, InputStream stream, const Color& key, int tolerance,
                             const Color& color)
    : owns_texture_(true),
      texture_(Checked(WexelTexture::LoadWithColorKey(stream, key, tolerance, GL_LINEAR, GL_LINEAR),
                       assert_line)),
      color_(color) {}

// Same as the colour-keyed load, but no colour becomes transparent.
TexturedFrame::TexturedFrame(int assert_line, InputStream stream, const Color& color)
    : owns_texture_(true),
      texture_(Checked(WexelTexture::Load(stream, GL_LINEAR, GL_LINEAR), assert_line)),
      color_(color) {}

// The texture only reads the image; it uploads it again with every new GL
// context, which is why the image must outlive the frame.
TexturedFrame::TexturedFrame(int assert_line, const Image* image, const Color& color)
    : owns_texture_(true),
      texture_(Checked(image != nullptr
                           ? new WexelTexture(const_cast<Image*>(image), GL_LINEAR, GL_LINEAR)
                           : nullptr,
                       assert_line)),
      color_(color) {}

// owns_texture_ is false here, so the destructor leaves the caller's texture alone.
TexturedFrame::TexturedFrame(int assert_line, WexelTexture* texture, const Color& color)
    : owns_texture_(false), texture_(Checked(texture, assert_line)), color_(color) {}

TexturedFrame::~TexturedFrame() {
  if (owns_texture_) delete texture_;
}

// texture_ is never null once construction finishes, because Checked stops the program otherwise.
const Image* TexturedFrame::GetImage() const { return texture_->GetImage(); }

// ---------------------------------------------------------------------------
// Image frame

ImageFrame::ImageFrame(InputStream stream, const Color& key, int tolerance, const Color& color)
    : TexturedFrame(kImageFrameAssertLine, stream, key, tolerance, color) {}
ImageFrame::ImageFrame(InputStream stream, const Color& color)
    : TexturedFrame(kImageFrameAssertLine, stream, color) {}
ImageFrame::ImageFrame(const Image* image, const Color& color)
    : TexturedFrame(kImageFrameAssertLine, image, color) {}
ImageFrame::ImageFrame(WexelTexture* texture, const Color& color)
    : TexturedFrame(kImageFrameAssertLine, texture, color) {}

std::string ImageFrame::GetType() const { return "ImageFrame"; }

void ImageFrame::RecomputeSize(int rec_width, int rec_height) {
  const Image* image = GetImage();
  // A float ratio: an integer one would turn 100 x 64 into 1.
  FitToAspectRatio(rec_width, rec_height, float(image->GetWidth()) / float(image->GetHeight()));
}

void ImageFrame::Render() const {
  const Image* image = GetImage();
  // The image may fill only part of its texture's storage, so the far texture coordinate is the
  // image's share of it: an image 100 wide in a texture 128 wide draws up to 0.78125. Corners are
  // inclusive, hence the minus one.
  DrawTexturedRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1, 0, 0,
                        float(image->GetWidth()) / float(image->GetInternalWidth()),
                        float(image->GetHeight()) / float(image->GetInternalHeight()), true,
                        texture_, color_);
}

// ---------------------------------------------------------------------------
// Tiled texture frame

TiledTextureFrame::TiledTextureFrame(InputStream stream, const Color& key, int tolerance,
                                     const Color& color)
    : TexturedFrame(kTiledTextureFrameAssertLine, stream, key, tolerance, color) {}
TiledTextureFrame::TiledTextureFrame(InputStream stream, const Color& color)
    : TexturedFrame(kTiledTextureFrameAssertLine, stream, color) {}
TiledTextureFrame::TiledTextureFrame(const Image* image, const Color& color)
    : TexturedFrame(kTiledTextureFrameAssertLine, image, color) {}
TiledTextureFrame::TiledTextureFrame(WexelTexture* texture, const Color& color)
    : TexturedFrame(kTiledTextureFrameAssertLine, texture, color) {}

std::string TiledTextureFrame::GetType() const { return "TiledTextureFrame"; }

void TiledTextureFrame::Render() const {
  const Image* image = GetImage();
  // Texture coordinates beyond 1 repeat the picture: a frame 256 wide over an image 64 wide gives
  // 4 copies across.
  DrawTexturedRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1, 0, 0,
                        float(width_) / float(image->GetWidth()),
                        float(height_) / float(image->GetHeight()), false, texture_, color_);
}

// ---------------------------------------------------------------------------
// Arrow

ArrowFrame::ArrowFrame(int direction, ArrowView* view) : direction_(direction), view_(view) {}

std::string ArrowFrame::GetType() const { return "ArrowFrame"; }

void ArrowFrame::RecomputeSize(int rec_width, int rec_height) {
  // The view writes the arrow's size straight into width_ and height_.
  view_->GetSize(rec_width, rec_height, direction_, &width_, &height_);
}

// The view draws between inclusive corners, in the frame's direction.
void ArrowFrame::Render() const { view_->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, direction_); }
