// Decoding speed of Image::Load per format, beside stb_image on the same
// bytes and, for PNG and JPEG, beside libpng and libjpeg alone (decoding into
// a packed buffer, which is the least any caller pays). The pictures are
// written by ImageMagick's convert at start-up.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "RunProgram.h"
#include "Wexel/images/Image.h"

namespace {

// One picture variant: the ImageMagick options that shape it, the target convert writes it to, and
// whether a StbImage benchmark is registered for it.
struct Format {
  const char* name;
  std::vector<std::string> options;
  // Text before a colon, such as "BMP3:", is a coder prefix for convert; Picture strips it to find
  // the file it reads back.
  const char* output;  // ImageMagick target, %s = folder
  bool stb;            // stb_image reads this variant
};

// Both BMP variants write p.bmp, but each call of Picture uses a new temporary folder, and the
// cache key holds the variant name, so they never clash.
const Format kFormats[] = {
    {"bmp24", {"-type", "TrueColor"}, "BMP3:%s/p.bmp", true},
    {"bmp8rle", {"+dither", "-colors", "256", "-type", "Palette", "-compress", "RLE"}, "BMP3:%s/p.bmp", false},
    {"tga24", {"-type", "TrueColor", "-compress", "None"}, "%s/p.tga", true},
    {"tga32rle", {"-type", "TrueColorAlpha", "-compress", "RLE"}, "%s/p.tga", true},
    {"gif", {"-alpha", "off", "+dither", "-colors", "256"}, "%s/p.gif", true},
    {"png", {"-type", "TrueColorAlpha"}, "PNG32:%s/p.png", true},
    {"jpeg", {"-quality", "90"}, "%s/p.jpg", true},
};

// Linear search by name; an unknown name aborts, so callers never get a missing format to check.
const Format& FormatNamed(const char* name) {
  for (const Format& f : kFormats) {
    if (strcmp(f.name, name) == 0) return f;
  }
  abort();
}

// The encoded picture of a format at a size, made once.
const std::vector<uint8_t>& Picture(const Format& format, int size) {
  // Keyed by name and size, for example "png1500", so each picture is converted once per process,
  // whichever benchmark asks first; std::map nodes don't move, so the returned reference stays
  // valid.
  static std::map<std::string, std::vector<uint8_t>> cache;
  const std::string key = std::string(format.name) + std::to_string(size);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;

  // mkdtemp overwrites the XXXXXX in place, so pattern becomes the new folder's path.
  char pattern[] = "/tmp/orvane-bench-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  const std::string dir = pattern;
  char target[512];
  // For example "PNG32:%s/p.png" becomes "PNG32:<folder>/p.png".
  snprintf(target, sizeof target, format.output, dir.c_str());
  const std::string side = std::to_string(size);
  // A fractal plasma with an alpha ramp: detail like a photograph's.
  std::vector<std::string> args = {"convert", "-seed", "7", "-size", side + "x" + side, "plasma:fractal",
                                   "(", "-size", side + "x" + side, "gradient:", ")", "-alpha", "off",
                                   "-compose", "CopyOpacity", "-composite"};
  // The format's options come after the composite so they act on the finished picture; convert
  // takes its output as the last argument.
  args.insert(args.end(), format.options.begin(), format.options.end());
  args.push_back(target);
  if (!RunProgram(args)) {
    fprintf(stderr, "convert could not write %s\n", target);
    abort();
  }
  // Drops the coder prefix: "BMP3:<folder>/p.bmp" gives "<folder>/p.bmp"; a target without a colon
  // is used as it is.
  const std::string file = strchr(target, ':') ? strchr(target, ':') + 1 : target;
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this a variable definition, not a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The folder goes once the bytes are read; from then on the picture lives only in the cache.
  std::filesystem::remove_all(dir);
  return cache[key] = bytes;
}

void BM_ImageLoad(benchmark::State& state, const Format& format) {
  // Fetched before the loop, so conversion by convert is never timed.
  const std::vector<uint8_t>& bytes = Picture(format, int(state.range(0)));
  for (auto _ : state) {
    // A fresh stream over the same bytes each turn; the unique_ptr frees the image within the
    // loop, so freeing is timed too.
    std::unique_ptr<Image> image(
        Image::Load(InputStream(new MemoryInputStreamController(bytes.data(), int(bytes.size()), false))));
    if (!image) state.SkipWithError("Image::Load failed");
    benchmark::DoNotOptimize(image.get());
  }
}

void BM_StbImage(benchmark::State& state, const Format& format) {
  const std::vector<uint8_t>& bytes = Picture(format, int(state.range(0)));
  for (auto _ : state) {
    int w, h, n;
    // A last argument of 0 keeps the file's own channel count, so n differs between formats.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 0);
    if (!pixels) state.SkipWithError(stbi_failure_reason());
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}

// libpng alone, with the same transforms as the reader, into packed rows.
void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  // The pair is the next unread byte and the number of bytes left.
  auto* cursor = static_cast<std::pair<const uint8_t*, size_t>*>(png_get_io_ptr(png));
  // png_error longjmps back to the setjmp in DecodeWithLibpng, so a short stream fails the decode.
  if (length > cursor->second) png_error(png, "unexpected EOF");
  memcpy(out, cursor->first, length);
  cursor->first += length;
  cursor->second -= length;
}

bool DecodeWithLibpng(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* pixels,
                      std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::pair<const uint8_t*, size_t> cursor(bytes.data(), bytes.size());
  // Must come before the first libpng call that can fail; a nonzero return means png_error jumped
  // here, so the structs are freed and false returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, ReadFromMemory);
  png_read_info(png, info);
  // Together these give 8-bit samples, four bytes a pixel and all interlace passes from one
  // png_read_image, matching the 4 * w row stride below.
  png_set_strip_16(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Applies the transforms above, so the width and height read next describe the output.
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // For 1500 x 1500 pixels: 1500 * 1500 * 4 = 9,000,000 bytes.
  pixels->resize(size_t(w) * h * 4);
  rows->resize(h);
  for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = pixels->data() + size_t(y) * w * 4;
  png_read_image(png, rows->data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void BM_Libpng(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Picture(FormatNamed("png"), int(state.range(0)));
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  for (auto _ : state) {
    // A fresh buffer each time, as a decoder that returns pictures must.
    std::vector<uint8_t>().swap(pixels);
    if (!DecodeWithLibpng(bytes, &pixels, &rows)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_Libjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Picture(FormatNamed("jpeg"), int(state.range(0)));
  for (auto _ : state) {
    // jpeg_std_error's default error handler ends the process on a bad stream; nothing here
    // recovers.
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // Three bytes a pixel, the packed RGB size.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(info.output_width) * info.output_height * 3]);
    // jpeg_read_scanlines advances output_scanline, so each row lands at its own offset.
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.get() + size_t(info.output_scanline) * info.output_width * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.get());
  }
}

// 1024 is stored as it is; 1500 is padded to 2048, the padding's worst case.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1024)->Arg(1500)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3); }

// Runs during static initialisation, before the benchmark main reads the registry; the bool only
// forces the lambda to run.
const bool kRegistered = [] {
  for (const Format& f : kFormats) {
    benchmark::RegisterBenchmark((std::string("ImageLoad/") + f.name).c_str(), BM_ImageLoad, f)->Apply(Sizes);
    // Variants with stb false, such as bmp8rle, get only the ImageLoad benchmark.
    if (f.stb) benchmark::RegisterBenchmark((std::string("StbImage/") + f.name).c_str(), BM_StbImage, f)->Apply(Sizes);
  }
  benchmark::RegisterBenchmark("Libpng/png", BM_Libpng)->Apply(Sizes);
  benchmark::RegisterBenchmark("Libjpeg/jpeg", BM_Libjpeg)->Apply(Sizes);
  return true;
}();

}  // namespace
