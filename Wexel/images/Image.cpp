/*
 * Holds decoded pictures in a block padded up to power-of-two sides, and sends loading to the
 * first format reader whose test matches. Load, IsKnownFormat and WhyNotRead search one format
 * table in a fixed order. The copying constructor and PadEdges fill the padding so that one column
 * and one row repeat the picture's edge. Convert resamples by nearest neighbour into a packed
 * buffer, then pads the result through the copying constructor. LoadWithColorKey builds on Load
 * and Convert, sets alpha from colour distance, then bleeds colour into the transparent pixels.
 */
#include "Wexel/images/Image.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kUnit[] = "Wexel/Image";

}  // namespace

int64_t GetPaddedSize(int64_t n) {
  // Bounded so that no request, however large, can make this spin.
  const int64_t kLargest = int64_t(1) << 62;
  // Starting at 4 makes 0, 1 or any negative n give 4; 5 gives 8 and 64 stays 64.
  int64_t size = 4;
  while (size < n && size < kLargest) size *= 2;
  return size;
}

bool Image::IsSizeAllowed(int64_t width, int64_t height) {
  // The side checks come first, so each padded side stays small and their product cannot overflow
  // int64; 100 by 50 pads to 128 by 64, which is 8192 stored pixels.
  if (width < 0 || height < 0 || width > kMaxImagePixels || height > kMaxImagePixels) return false;
  return GetPaddedSize(width) * GetPaddedSize(height) <= kMaxImagePixels;
}

// Every constructor goes through this one. The stored block covers the padded sides, so a 3 by 5
// picture at 24 bits gets 4 by 8 pixels, 96 bytes.
Image::Image(int width, int height, int bpp, Uninitialised)
    : width_(width), height_(height), bpp_(bpp) {
  WX_ASSERT(kUnit, IsSizeAllowed(width, height));
  internal_width_ = static_cast<int>(GetPaddedSize(width));
  internal_height_ = static_cast<int>(GetPaddedSize(height));
  pixels_.reset(new unsigned char[size_t(internal_width_) * internal_height_ * (bpp_ / 8)]);
}

Image::Image(int width, int height, int bpp) : Image(width, height, bpp >= 8 ? bpp : 8, Uninitialised{}) {
  bpp_ = bpp;
  WX_ASSERT_AT(kUnit, 23, bpp_ > 0 && bpp_ <= 32 && bpp%8 == 0);
  memset(pixels_.get(), 0, size_t(internal_width_) * internal_height_ * (bpp_ / 8));
}

Image::Image(const unsigned char* pixels, int width, int height, int bpp)
    : Image(width, height, bpp >= 8 ? bpp : 8, Uninitialised{}) {
  bpp_ = bpp;
  WX_ASSERT_AT(kUnit, 33, bpp_ > 0 && bpp_ <= 32 && bpp%8 == 0);
  const size_t row_bytes = size_t(width_) * (bpp_ / 8);
  if (row_bytes == 0 || height_ == 0) {
    // Nothing to copy; an empty picture may come with no buffer at all.
  } else if (width_ == internal_width_) {
    memcpy(pixels_.get(), pixels, row_bytes * height_);
  } else {
    for (int y = 0; y < height_; ++y) memcpy(GetRow(y), pixels + row_bytes * y, row_bytes);
  }
  // Padding is filled only after every visible row is in place, since it copies the last column
  // and the last row.
  PadEdges();
}

Image* Image::CreateForDecoding(int width, int height, int bpp) {
  // Unlike the public constructors, a size that is not allowed gives null here instead of failing
  // the assertion.
  if (!IsSizeAllowed(width, height)) return nullptr;
  return new Image(width, height, bpp, Uninitialised{});
}

void Image::PadEdges() {
  const size_t pixel_bytes = bpp_ / 8;
  const size_t stored_row_bytes = pixel_bytes * internal_width_;
  // Column padding goes first, so the row copied below already carries its repeated edge pixel,
  // and the corner beyond both edges repeats the last visible pixel.
  if (width_ < internal_width_) {
    for (int y = 0; y < height_; ++y) {
      unsigned char* row = GetRow(y);
      if (width_ == 0) {
        memset(row, 0, stored_row_bytes);
        continue;
      }
      // At 24 bits, 5 wide stored 8 wide, column 5 repeats column 4 and columns 6 and 7 are
      // zeroed; at 3 wide stored 4 wide, column 3 repeats column 2 and nothing is left to zero.
      memcpy(row + pixel_bytes * width_, row + pixel_bytes * (width_ - 1), pixel_bytes);
      memset(row + pixel_bytes * (width_ + 1), 0, pixel_bytes * (internal_width_ - width_ - 1));
    }
  }
  if (height_ < internal_height_) {
    // Zeroes every padding row, then overwrites the first of them with the last visible row.
    memset(GetRow(height_), 0, stored_row_bytes * (internal_height_ - height_));
    if (height_ > 0) memcpy(GetRow(height_), GetRow(height_ - 1), stored_row_bytes);
  }
}

namespace {

struct ImageFormat {
  bool (*test)(InputStream);
  Image* (*read)(InputStream);
};

// The formats are tried in this order and the first matching test picks the reader, so a stream
// that passes two tests goes to the earlier one.
const ImageFormat kFormats[] = {
    {IsBmp, ReadBmp}, {IsGif, ReadGif}, {IsJpeg, ReadJpeg}, {IsTga, ReadTga}, {IsPng, ReadPng},
};

const ImageFormat* FindFormat(const InputStream& stream) {
  if (!stream->IsValid()) return nullptr;
  for (const ImageFormat& format : kFormats) {
    if (format.test(stream)) return &format;
  }
  return nullptr;
}

}  // namespace

Image* Image::Load(InputStream stream) {
  const ImageFormat* format = FindFormat(stream);
  return format ? format->read(stream) : nullptr;
}

bool Image::IsKnownFormat(InputStream stream) { return FindFormat(stream) != nullptr; }

std::string Image::WhyNotRead(InputStream stream) {
  if (!stream->IsValid()) return "";
  if (FindFormat(stream)) {
    // A format was recognised but its reader refused the stream. Only a top-down BMP gets a reason
    // of its own; anything else is reported as cut short or damaged.
    const std::string bmp = BmpKindNotRead(stream);
    return bmp.empty() ? "cut short or damaged" : bmp;
  }
  // No reader's test matched. A TGA of a type its reader skips is named; anything else is called
  // no picture.
  const std::string tga = TgaTypeNotRead(stream);
  if (!tga.empty()) return tga;
  return "no BMP, GIF, JPEG, PNG or true-colour TGA picture";
}

namespace {

struct Rgba {
  int r, g, b, a;
};

// 8-bit pixels are read as white with that alpha, 16-bit as grey plus alpha, and 24-bit as opaque
// colour.
Rgba ReadAsRgba(const unsigned char* p, int bpp) {
  switch (bpp) {
    case 8: return {255, 255, 255, p[0]};
    case 16: return {p[0], p[0], p[0], p[1]};
    case 24: return {p[0], p[1], p[2], 255};
    default: return {p[0], p[1], p[2], p[3]};
  }
}

void WriteRgba(const Rgba& c, int bpp, unsigned char* p) {
  switch (bpp) {
    case 8: p[0] = c.a; break;
    // Grey is the plain mean, so 30, 60, 90 becomes 60; 8-bit output keeps only alpha.
    case 16: p[0] = (c.r + c.g + c.b) / 3; p[1] = c.a; break;
    case 24: p[0] = c.r; p[1] = c.g; p[2] = c.b; break;
    default: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; break;
  }
}

}  // namespace

Image* Image::Convert(const Image* source, int width, int height, int bpp) {
  // Checked before the packed buffer is filled, which a bad depth would overrun.
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    ReportAssertionFailure(kUnit, 33, "bpp_ > 0 && bpp_ <= 32 && bpp%8 == 0");
  }
  if (!IsSizeAllowed(width, height)) return nullptr;
  const int out_bytes = bpp / 8;
  std::vector<unsigned char> packed(size_t(width) * height * out_bytes);
  unsigned char* out = packed.data();
  for (int y = 0; y < height; ++y) {
    // Each target pixel takes the source pixel its position scales to, rounding down: 4 rows from
    // 10 pick rows 0, 2, 5 and 7. The int64 product keeps y times the height from overflowing.
    const int sy = static_cast<int>(int64_t(y) * source->height_ / height);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(int64_t(x) * source->width_ / width);
      WriteRgba(ReadAsRgba(source->GetPixel(sx, sy), source->bpp_), bpp, out);
      out += out_bytes;
    }
  }
  Image* result = new Image(packed.data(), width, height, bpp);
  if (source->bpp_ == 24 && bpp != 24) result->BleedTransparentPixels();
  return result;
}

void Image::BleedTransparentPixels() {
  WX_ASSERT_AT(kUnit, 159, bpp_ == 16 || bpp_ == 32);
  const int pixel_bytes = bpp_ / 8;
  const int alpha = pixel_bytes - 1;
  const int w = internal_width_;
  const int h = internal_height_;
  for (int y = 0; y < h; ++y) {
    // The block wraps at its edges: row 0's upper neighbour is the last stored row, and column 0's
    // left neighbour is the last stored column, padding included.
    const unsigned char* above = GetRow(y == 0 ? h - 1 : y - 1);
    unsigned char* row = GetRow(y);
    const unsigned char* below = GetRow(y == h - 1 ? 0 : y + 1);
    for (int x = 0; x < w; ++x) {
      const int mid = x * pixel_bytes;
      // Only pixels with alpha 0 change. For 16 bits the one grey byte is averaged; for 32 bits
      // the three colour bytes are.
      if (row[mid + alpha] != 0) continue;
      const int left = (x == 0 ? w - 1 : x - 1) * pixel_bytes;
      const int right = (x == w - 1 ? 0 : x + 1) * pixel_bytes;
      for (int c = 0; c < alpha; ++c) {
        const int sum = above[left + c] + above[mid + c] + above[right + c] + row[left + c] + row[mid + c] +
                        row[right + c] + below[left + c] + below[mid + c] + below[right + c];
        // The loop works in place, so the pixel above and the one to the left already hold bled
        // values; the sum of nine bytes is at most 2295.
        row[mid + c] = static_cast<unsigned char>(sum / 9);
      }
    }
  }
}

Image* Image::LoadWithColorKey(InputStream stream, const Color& key, int tolerance) {
  std::unique_ptr<Image> loaded(Load(stream));
  if (!loaded || loaded->bpp_ != 24) return nullptr;
  Image* image = Convert(loaded.get(), loaded->width_, loaded->height_, 32);
  loaded.reset();
  if (!image) return nullptr;

  // Key components are scaled by 255, so a key of 1, 0, 1 gives 255, 0, 255.
  const int kr = static_cast<int>(key.r * 255);
  const int kg = static_cast<int>(key.g * 255);
  const int kb = static_cast<int>(key.b * 255);
  // The column and row that repeat the picture's edge are keyed too, or a
  // keyed edge would show as an opaque fringe once the texture is filtered.
  int keyed_width = image->width_ < image->internal_width_ ? image->width_ + 1 : image->width_;
  int keyed_height = image->height_ < image->internal_height_ ? image->height_ + 1 : image->height_;
  if (image->width_ == 0 || image->height_ == 0) keyed_width = keyed_height = 0;
  for (int y = 0; y < keyed_height; ++y) {
    unsigned char* p = image->GetRow(y);
    for (int x = 0; x < keyed_width; ++x, p += 4) {
      // Distance is the sum of the channel differences: against that key, 250, 5, 250 is 15 away,
      // so it turns transparent for a tolerance of 15 or more.
      const int d = abs(p[0] - kr) + abs(p[1] - kg) + abs(p[2] - kb);
      p[3] = d <= tolerance ? 0 : 255;
    }
  }
  image->BleedTransparentPixels();
  return image;
}
