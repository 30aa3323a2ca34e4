#include "Orvane/script/script_textures.h"

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "Orvane/base/debug.h"
#include "Orvane/base/util.h"
#include "Wexel/OpenGl.h"
#include "Wexel/images/Image.h"
#include "Wexel/platform/InputStream.h"

#define ORVANE_UNIT "Orvane/core"

struct WrappedTex::Picture {
  explicit Picture(Image* taken) : image(taken), texture(taken, GL_LINEAR, GL_LINEAR) {}
  std::unique_ptr<Image> image;
  WexelTexture texture;  // goes before its image
};

WrappedTex::WrappedTex(Image* image, const std::string& name)
    : picture_(std::make_shared<Picture>(image)), name_(name) {}

WrappedTex::~WrappedTex() = default;

int WrappedTex::GetWidth() const { return picture_->image->GetWidth(); }
int WrappedTex::GetHeight() const { return picture_->image->GetHeight(); }
int WrappedTex::GetInternalWidth() const { return picture_->image->GetInternalWidth(); }
int WrappedTex::GetInternalHeight() const { return picture_->image->GetInternalHeight(); }

namespace {

// Texels sampled at their centres, as the engine draws pictures, through
// the texture matrix of the active unit; GL_MODELVIEW selected after.
void SampleTexelCentres(float du, float dv) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(du, dv, 0);
  glMatrixMode(GL_MODELVIEW);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void NoTexture() {
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

void WrappedTex::SetTexture() const {
  if (!HasCurrentContext()) return;
  const float du = -0.5f / float(GetInternalWidth()), dv = -0.5f / float(GetInternalHeight());
  // A list the script records binds the picture by its name each time it
  // runs, and keeps it: collecting this object leaves the list's picture.
  const WexelTexture* texture = &picture_->texture;
  const GlListMode list = GlListRecording();
  if (list != GlListMode::kNone) {
    GlRecordInList([picture = picture_, name = GlPreparedTexture(texture), du, dv] {
      if (name != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, name);
      }
      SampleTexelCentres(du, dv);
    });
    if (list == GlListMode::kRecordOnly) return;
  }
  GlBindTexture(texture);
  SampleTexelCentres(du, dv);
}

uint32_t WrappedTex::GetPixel(int x, int y) const {
  const WrappedTex* tex = this;
  CHECK(x >= 0 && x < tex->GetWidth() && y >= 0 && y < tex->GetHeight());
  // Only the pixel's own bytes: a smaller pixel near the end of the buffer
  // has nothing after it.
  const Image& image = *picture_->image;
  const unsigned char* pixel = image.GetPixel(x, y);
  uint32_t value = 0;
  for (int i = image.GetBpp() / 8; i-- > 0;) value = value << 8 | pixel[i];
  // A picture without alpha (JPEG, GIF, BMP and TGA of 24 bits) draws
  // opaque: its alpha reads so, as a PNG's does, not 0 as if transparent.
  if (image.GetBpp() == 24) value |= 0xFF000000u;
  return value;
}

std::ostream& operator<<(std::ostream& out, const WrappedTex& tex) {
  return out << "<texture \"" << tex.GetName() << "\">";
}

WrappedTex* Texture(const std::string& name) {
  const std::vector<std::string> paths = {"data/" + name + ".png", "data/" + name + ".jpg",
                                          name + ".png", name + ".jpg"};
  bool refused = false;
  for (const std::string& path : paths) {
    InputStream stream(path);
    if (!stream->IsValid()) continue;
    if (Image* image = Image::Load(stream)) return new WrappedTex(image, name);
    // A picture that is there but not read is worth a line, and no missing
    // one: the author would otherwise only see nil.
    WX_LOG(ORVANE_UNIT, "Texture(\"%s\"): %s is %s; not loaded\n", name.c_str(), path.c_str(),
           Image::WhyNotRead(InputStream(path)).c_str());
    refused = true;
  }
  // nil is all the script gets; the author wants to know where it looked.
  WX_LOG(ORVANE_UNIT, "Texture(\"%s\") gives nil: no picture %sin %s", name.c_str(),
         refused ? "it can read " : "", TriedPathsText(paths).c_str());
  return nullptr;
}

void SetNoTexture() {
  if (!HasCurrentContext()) return;
  GlRunAndRecord(NoTexture);
}
