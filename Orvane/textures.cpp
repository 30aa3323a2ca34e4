/*
 * Pairs a loaded Image with the WexelTexture made from it, for scripts. LoadScriptTexture returns
 * the first of four paths that yields a picture. SetTexture binds it with a half-texel shift and
 * nearest magnification, GetPixel reads one pixel's raw bytes, and SetNoTexture turns texturing
 * back off. The texture must not outlive the image it was made from.
 */
#include "Orvane/textures.h"

#include <GL/glew.h>

#include <utility>

#include "Orvane/debug.h"
#include "Wexel/Image.h"
#include "Wexel/InputStream.h"
#include "Wexel/OpenGl.h"

#define ORVANE_UNIT "Orvane/core"

// texture_ is declared before image_, so it is built first, from image.get(), while the parameter
// still owns the image; image_ then takes it over.
WrappedTex::WrappedTex(std::unique_ptr<Image> image, const std::string& name)
    : texture_(std::make_unique<WexelTexture>(image.get(), GL_LINEAR, GL_LINEAR)),
      image_(std::move(image)),
      name_(name) {}

WrappedTex::~WrappedTex() {
  // The texture refers to the image: it goes first.
  texture_.reset();
  image_.reset();
}

int WrappedTex::GetWidth() const { return image_->GetWidth(); }
int WrappedTex::GetHeight() const { return image_->GetHeight(); }
int WrappedTex::GetInternalWidth() const { return image_->GetInternalWidth(); }
int WrappedTex::GetInternalHeight() const { return image_->GetInternalHeight(); }

void WrappedTex::SetTexture() const {
  GlBindTexture(texture_.get());
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // The shift is measured in padded texels; with an internal width of 256 it is -0.5/256, about
  // -0.00195 in s.
  glTranslatef(-0.5f / static_cast<float>(GetInternalWidth()),
               -0.5f / static_cast<float>(GetInternalHeight()), 0);
  glMatrixMode(GL_MODELVIEW);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

unsigned WrappedTex::GetPixel(int x, int y) const {
  const Image* tex = image_.get();
  CHECK(x >= 0 && x < tex->GetWidth() && y >= 0 && y < tex->GetHeight());
  const unsigned char* pixel = tex->GetPixel(x, y);
  unsigned value = 0;
  // Bytes are read from the last to the first so that pixel[0] ends lowest: 24-bit bytes 0x0A,
  // 0x14, 0x1E give 0x1E140A.
  for (int i = tex->GetBpp() / 8 - 1; i >= 0; --i) value = value << 8 | pixel[i];
  return value;
}

std::ostream& operator<<(std::ostream& out, const WrappedTex& tex) {
  return out << "<texture \"" << tex.GetName() << "\">";
}

std::unique_ptr<WrappedTex> LoadScriptTexture(const std::string& name) {
  // A path for which Image::Load gives null is passed over without a log line, and the next is
  // tried in this fixed order.
  for (const std::string& path :
       {"data/" + name + ".png", "data/" + name + ".jpg", name + ".png", name + ".jpg"}) {
    std::unique_ptr<Image> image(Image::Load(InputStream(path)));
    if (image) return std::make_unique<WrappedTex>(std::move(image), name);
  }
  return nullptr;
}

void SetNoTexture() {
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}
