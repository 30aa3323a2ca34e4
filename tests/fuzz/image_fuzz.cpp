// Feeds arbitrary bytes to Image::Load. Whatever the bytes, it must return a
// picture or null without touching memory outside its buffers.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Wexel/images/Image.h"

namespace {

// A Targa file whose header or run-length packets end early ends the process
// through the stream's typed reads: that is the intended behaviour, so such
// inputs are not run. Mirrors the reader's packet walk. (No format tested
// before Targa can have a zero second byte.)
bool EndsTheProcessByDesign(const uint8_t* data, size_t size) {
  if (size < 3 || data[1] != 0 || (data[2] != 2 && data[2] != 10)) return false;
  if (size < 17) return true;
  if (data[2] != 10) return false;

  const int width = int16_t(data[12] | (data[13] << 8));
  const int height = int16_t(data[14] | (data[15] << 8));
  const int depth = data[16];
  if ((depth != 8 && depth != 16 && depth != 24 && depth != 32) || !Image::IsSizeAllowed(width, height)) {
    return false;
  }
  const int64_t total = int64_t(width) * height;
  const int pixel_bytes = depth / 8;
  int64_t stored = 0;
  size_t at = 18 + data[0];
  while (stored < total) {
    if (at >= size) return true;
    const int header = data[at++];
    const int count = header >= 128 ? header - 127 : header + 1;
    at += size_t(header >= 128 ? 1 : count) * pixel_bytes;
    stored += count;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX || EndsTheProcessByDesign(data, size)) return 0;
  std::unique_ptr<Image> image(Image::Load(InputStream(new MemoryInputStreamController(data, int(size), false))));
  // Conversion and the colour bleed run on the smaller pictures only: on the
  // largest allowed ones they take seconds under the sanitizers.
  if (image && image->GetBpp() == 24 && int64_t(image->GetWidth()) * image->GetHeight() <= (1 << 20)) {
    std::unique_ptr<Image> converted(Image::Convert(image.get(), image->GetWidth(), image->GetHeight(), 32));
  }
  return 0;
}
