// Feeds arbitrary bytes to Image::Load. Whatever the bytes, it must return a
// picture or null without touching memory outside its buffers.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Wexel/images/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  std::unique_ptr<Image> image(Image::Load(InputStream(new MemoryInputStreamController(data, int(size), false))));
  // Conversion and the colour bleed run on the smaller pictures only: on the
  // largest allowed ones they take seconds under the sanitizers.
  if (image && image->GetBpp() == 24 && int64_t(image->GetWidth()) * image->GetHeight() <= (1 << 20)) {
    std::unique_ptr<Image> converted(Image::Convert(image.get(), image->GetWidth(), image->GetHeight(), 32));
  }
  return 0;
}
