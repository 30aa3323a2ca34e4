// Decoded pictures, stored padded to power-of-two sizes so that any of them
// can become an OpenGL texture without scaling, and the readers that make
// them from BMP, GIF, JPEG, TGA and PNG files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Wexel/Base.h"
#include "Wexel/platform/InputStream.h"

// The smallest power of two that is at least 4 and at least n.
int64_t GetPaddedSize(int64_t n);

// Upper bound on the stored (padded) pixel count of any image. Sizes come from
// files, so everything beyond this is refused rather than allocated. The fuzz
// build lowers it so that hostile headers stay quick to run.
#ifndef WEXEL_MAX_IMAGE_PIXELS
#define WEXEL_MAX_IMAGE_PIXELS (int64_t(1) << 26)
#endif
constexpr int64_t kMaxImagePixels = WEXEL_MAX_IMAGE_PIXELS;

class Image {
 public:
  // A blank image, all bytes zero.
  Image(int width, int height, int bpp);
  // Copies height packed rows of width pixels and pads them: one column and
  // one row beyond the picture repeat its edge, the rest of the padding is 0.
  Image(const unsigned char* pixels, int width, int height, int bpp);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetInternalWidth() const { return internal_width_; }
  int GetInternalHeight() const { return internal_height_; }
  int GetBpp() const { return bpp_; }
  unsigned char* GetPixels() const { return pixels_.get(); }
  unsigned char* GetPixel(int x, int y) const {
    return pixels_.get() + (size_t(y) * internal_width_ + x) * (bpp_ / 8);
  }

  // Whether a picture of this size can be held (non-negative, stored size
  // within kMaxImagePixels).
  static bool IsSizeAllowed(int64_t width, int64_t height);

  // Null for an invalid stream, an unknown format or a file its reader refuses.
  static Image* Load(InputStream stream);
  // Whether the stream begins as one of the formats Load reads; the position
  // is left as it was.
  static bool IsKnownFormat(InputStream stream);
  // Why Load gives null for a stream that is there: a picture of a known
  // format cut short or damaged, one of a kind no reader takes, or no
  // picture. Empty for an invalid stream. The position is left as it was.
  static std::string WhyNotRead(InputStream stream);
  // Nearest-neighbour resize with depth conversion; null when the target size
  // is not allowed.
  static Image* Convert(const Image* source, int width, int height, int bpp);
  // Gives every fully transparent pixel the mean colour of its 3x3 block so
  // that filtering at the edge of opaque areas does not pull in stray colours.
  void BleedTransparentPixels();
  // A 24-bit picture made 32-bit, transparent wherever it is within tolerance
  // of the key colour. Null for any other depth.
  static Image* LoadWithColorKey(InputStream stream, const Color& key, int tolerance);

  // For readers that decode straight into the stored block: an image whose
  // visible pixels are unset (null when the size is not allowed). Once every
  // visible row is written, PadEdges fills the padding as the copying
  // constructor would.
  static Image* CreateForDecoding(int width, int height, int bpp);
  unsigned char* GetRow(int y) const { return GetPixel(0, y); }
  void PadEdges();

 private:
  struct Uninitialised {};
  Image(int width, int height, int bpp, Uninitialised);

  std::unique_ptr<unsigned char[]> pixels_;
  int width_;
  int height_;
  int internal_width_;
  int internal_height_;
  int bpp_;
};

// Format tests look at the first bytes and leave the position unchanged;
// readers start at the current position and return a new image or null.
bool IsBmp(InputStream stream);
bool IsGif(InputStream stream);
bool IsJpeg(InputStream stream);
bool IsTga(InputStream stream);
bool IsPng(InputStream stream);
// For a TGA of a type ReadTga does not take, which; else empty.
std::string TgaTypeNotRead(InputStream stream);
// For a BMP that ReadBmp refuses for being stored top down, so; else empty.
std::string BmpKindNotRead(InputStream stream);

Image* ReadBmp(InputStream stream);
Image* ReadGif(InputStream stream);
Image* ReadJpeg(InputStream stream);
Image* ReadTga(InputStream stream);
Image* ReadPng(InputStream stream);
