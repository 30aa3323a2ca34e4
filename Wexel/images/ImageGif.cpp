// The first picture of a GIF file, decoded with our own LZW decoder.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Wexel/images/Image.h"
#include "Wexel/images/ImageReading.h"

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxCodeSize = 12;

// Codes arrive packed least significant bit first in data sub-blocks of up
// to 255 bytes. The last two bytes of a block are carried to the front of
// the buffer so that a code can straddle two blocks.
class GifCodeReader {
 public:
  explicit GifCodeReader(const InputStream& stream) : stream_(stream) {}

  // The next code, or -1 once the sub-blocks end or a read fails.
  int Read(int code_size) {
    while (current_bit_ + code_size > end_bit_) {
      if (end_bit_ > 15) buffer_[0] = buffer_[end_bit_ / 8 - 2];
      if (end_bit_ > 7) buffer_[1] = buffer_[end_bit_ / 8 - 1];
      unsigned char count;
      if (stream_->Read(1, 1, &count) != 1 || count == 0) return -1;
      if (stream_->Read(1, count, buffer_ + 2) != count) return -1;
      current_bit_ += 16 - end_bit_;
      end_bit_ = 16 + 8 * count;
    }
    const int byte = current_bit_ >> 3;
    const uint32_t window = buffer_[byte] | (buffer_[byte + 1] << 8) | (buffer_[byte + 2] << 16);
    const int code = (window >> (current_bit_ & 7)) & ((1 << code_size) - 1);
    current_bit_ += code_size;
    return code;
  }

 private:
  const InputStream& stream_;
  // Two carried bytes, one block, and two spare bytes for the three-byte window.
  unsigned char buffer_[2 + 255 + 2] = {};
  int current_bit_ = 0;
  int end_bit_ = 0;
};

// Standard variable-length-code LZW, writing each code's whole string at
// once. Streams that would index outside the tables or build a cycle in them
// (a first code that is not a literal, a code beyond the next free one) are
// refused rather than followed.
class LzwDecoder {
 public:
  LzwDecoder(const InputStream& stream, int min_code_size) : codes_(stream), min_code_size_(min_code_size) {}

  // Fills out with the first count colour indices; false when the data is
  // broken, ends early or holds an index above 255.
  bool Decode(unsigned char* out, size_t count) {
    size_t done = 0;
    int code = Restart();
    if (code < 0) return false;
    out[done++] = static_cast<unsigned char>(code);
    while (done < count) {
      code = codes_.Read(code_size_);
      if (code < 0 || code == end_ || code > next_) return false;
      if (code == clear_) {
        code = Restart();
        if (code < 0) return false;
        out[done++] = static_cast<unsigned char>(code);
        continue;
      }
      // The string of a code not yet in the table is the previous string
      // followed by its own first index.
      const bool pending = code == next_;
      const int string_code = pending ? old_ : code;
      const size_t length = length_[string_code] + (pending ? 1 : 0);
      size_t at = done + length_[string_code] - 1;
      int c = string_code;
      while (c >= clear_) {
        if (at < count) out[at] = static_cast<unsigned char>(suffix_[c]);
        --at;
        c = prefix_[c];
      }
      // Every index of the string but the last is a root or a former first.
      if (c > 255) return false;
      out[done] = static_cast<unsigned char>(c);
      if (pending && done + length - 1 < count) out[done + length - 1] = static_cast<unsigned char>(c);
      if (next_ < kTableSize) {
        prefix_[next_] = static_cast<uint16_t>(old_);
        suffix_[next_] = static_cast<uint16_t>(c);
        length_[next_] = static_cast<uint16_t>(length_[old_] + 1);
        ++next_;
        if (next_ >= (1 << code_size_) && code_size_ < kMaxCodeSize) ++code_size_;
      }
      old_ = code;
      done += length;
    }
    return true;
  }

 private:
  // Resets the tables and returns the first code after any clear codes: a
  // colour index, or -1.
  int Restart() {
    clear_ = 1 << min_code_size_;
    end_ = clear_ + 1;
    code_size_ = min_code_size_ + 1;
    next_ = clear_ + 2;
    for (int i = 0; i < clear_; ++i) {
      prefix_[i] = 0;
      suffix_[i] = static_cast<uint16_t>(i);
      length_[i] = 1;
    }
    int code;
    do {
      code = codes_.Read(code_size_);
    } while (code == clear_);
    if (code < 0 || code >= clear_ || code > 255) return -1;
    old_ = code;
    return code;
  }

  GifCodeReader codes_;
  const int min_code_size_;
  int clear_ = 0, end_ = 0, code_size_ = 0, next_ = 0, old_ = 0;
  uint16_t prefix_[kTableSize];
  uint16_t suffix_[kTableSize];
  uint16_t length_[kTableSize];
};

using Palette = unsigned char[256][3];

bool ReadColourTable(const InputStream& stream, int flags, Palette& palette) {
  if ((flags & 0x80) == 0) return true;
  const int bytes = 3 * (2 << (flags & 7));
  return stream->Read(1, bytes, palette) == bytes;
}

bool ReadByte(const InputStream& stream, unsigned char* byte) { return stream->Read(1, 1, byte) == 1; }

// Skips data sub-blocks up to and including the empty one that ends them.
bool SkipSubBlocks(const InputStream& stream) {
  unsigned char block[255];
  for (;;) {
    unsigned char size;
    if (!ReadByte(stream, &size)) return false;
    if (size == 0) return true;
    if (stream->Read(1, size, block) != size) return false;
  }
}

bool DecodePixels(const InputStream& stream, int min_code_size, bool interlaced, int transparent,
                  const Palette& palette, Image* image) {
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  const size_t count = size_t(width) * height;
  if (count == 0) return true;
  std::unique_ptr<unsigned char[]> indices(new unsigned char[count]);
  std::unique_ptr<LzwDecoder> decoder(new LzwDecoder(stream, min_code_size));
  if (!decoder->Decode(indices.get(), count)) return false;

  struct Pass {
    int start, step;
  };
  static const Pass kSequential[] = {{0, 1}};
  static const Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  const Pass* passes = interlaced ? kInterlaced : kSequential;
  const int pass_count = interlaced ? 4 : 1;
  const unsigned char* in = indices.get();
  for (int p = 0; p < pass_count; ++p) {
    for (int y = passes[p].start; y < height; y += passes[p].step) {
      unsigned char* out = image->GetRow(y);
      if (image->GetBpp() == 24) {
        for (int x = 0; x < width; ++x, out += 3) {
          const unsigned char* colour = palette[*in++];
          out[0] = colour[0];
          out[1] = colour[1];
          out[2] = colour[2];
        }
      } else {
        for (int x = 0; x < width; ++x, out += 4) {
          const int index = *in++;
          out[0] = palette[index][0];
          out[1] = palette[index][1];
          out[2] = palette[index][2];
          out[3] = index == transparent ? 0 : 255;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool IsGif(InputStream stream) {
  unsigned char bytes[6];
  return PeekBytes(stream, 6, bytes) && memcmp(bytes, "GIF", 3) == 0 &&
         (memcmp(bytes + 3, "87a", 3) == 0 || memcmp(bytes + 3, "89a", 3) == 0);
}

Image* ReadGif(InputStream stream) {
  unsigned char header[6];
  if (stream->Read(1, 6, header) != 6 || memcmp(header, "GIF", 3) != 0) return nullptr;
  stream->Skip(4);
  unsigned char screen[3];
  if (stream->Read(1, 3, screen) != 3) return nullptr;
  // Entries no colour table sets stay black.
  Palette palette = {};
  if (!ReadColourTable(stream, screen[0], palette)) return nullptr;

  int transparent = -1;
  for (;;) {
    unsigned char introducer;
    if (!ReadByte(stream, &introducer)) return nullptr;
    if (introducer == 0x2C) break;
    if (introducer != 0x21) return nullptr;
    unsigned char label;
    if (!ReadByte(stream, &label)) return nullptr;
    if (label == 0xF9) {
      unsigned char size, control[255];
      if (!ReadByte(stream, &size) || stream->Read(1, size, control) != size) return nullptr;
      // A control block too short to hold the index sets no transparency.
      if (size >= 4 && (control[0] & 1)) transparent = control[3];
    }
    if (!SkipSubBlocks(stream)) return nullptr;
  }

  unsigned char descriptor[9];
  if (stream->Read(1, 9, descriptor) != 9) return nullptr;
  const int width = descriptor[4] | (descriptor[5] << 8);
  const int height = descriptor[6] | (descriptor[7] << 8);
  const int flags = descriptor[8];
  if (!ReadColourTable(stream, flags, palette)) return nullptr;
  const bool interlaced = (flags & 0x40) != 0;
  const int bpp = transparent >= 0 ? 32 : 24;

  unsigned char min_code_size;
  // Size 12 would start at 13-bit codes, beyond the 4096-entry tables.
  if (!ReadByte(stream, &min_code_size) || min_code_size >= kMaxCodeSize) return nullptr;

  std::unique_ptr<Image> image(Image::CreateForDecoding(width, height, bpp));
  if (!image) return nullptr;
  if (!DecodePixels(stream, min_code_size, interlaced, transparent, palette, image.get())) return nullptr;
  image->PadEdges();
  if (bpp == 32) image->BleedTransparentPixels();
  return image.release();
}
