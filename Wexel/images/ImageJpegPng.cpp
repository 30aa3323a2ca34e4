// JPEG through libjpeg and PNG through libpng. Both libraries report errors
// by longjmp, so each decode runs in a function that holds only plain data:
// a jump must never skip a C++ destructor. What such a function allocates
// hangs off a job record that its caller releases.
#include <csetjmp>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "Wexel/images/Image.h"
#include "Wexel/images/ImageReading.h"

namespace {

const char kUnit[] = "Wexel/Image";
constexpr unsigned kMaxSide = 65536;

// ---- JPEG ----

// The jump buffer sits right after libjpeg's error manager, so the error
// routine finds it from the manager's address.
struct JpegErrorManager {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
  longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

// Warnings after which libjpeg goes on with pixels it made up: the file ended
// early or its data is corrupt. Such a picture is refused, not shown grey.
const int kMadeUpPixelWarnings[] = {
    JWRN_JPEG_EOF, JWRN_HIT_MARKER, JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC,
    JWRN_BOGUS_PROGRESSION,
};

void JpegEmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace output
  for (int code : kMadeUpPixelWarnings) {
    if (info->err->msg_code == code) info->err->error_exit(info);
  }
  ++info->err->num_warnings;
}

void JpegInitSource(j_decompress_ptr) {}

// Only called once the data has run out: warned as libjpeg's own file source
// does, which refuses the picture. The end-of-image marker is what libjpeg
// would read were that warning let through.
boolean JpegFillInputBuffer(j_decompress_ptr info) {
  static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
  WARNMS(info, JWRN_JPEG_EOF);
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}

void JpegSkipInputData(j_decompress_ptr info, long n) {
  if (n <= 0) return;
  jpeg_source_mgr* source = info->src;
  while (n > static_cast<long>(source->bytes_in_buffer)) {
    n -= static_cast<long>(source->bytes_in_buffer);
    JpegFillInputBuffer(info);
  }
  source->next_input_byte += n;
  source->bytes_in_buffer -= n;
}

void JpegTermSource(j_decompress_ptr) {}

struct JpegJob {
  const unsigned char* data;
  size_t length;
  Image* image;
};

bool DecodeJpeg(JpegJob* job) {
  jpeg_decompress_struct info;
  JpegErrorManager error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegOutputMessage;
  error.manager.emit_message = JpegEmitMessage;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);

  jpeg_source_mgr* source = static_cast<jpeg_source_mgr*>(
      info.mem->alloc_small(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
  source->next_input_byte = job->data;
  source->bytes_in_buffer = job->length;
  source->init_source = JpegInitSource;
  source->fill_input_buffer = JpegFillInputBuffer;
  source->skip_input_data = JpegSkipInputData;
  source->resync_to_restart = jpeg_resync_to_restart;
  source->term_source = JpegTermSource;
  info.src = source;

  jpeg_read_header(&info, TRUE);
  // Refused before decoding starts, so a hostile header costs nothing.
  if (info.image_width > kMaxSide || info.image_height > kMaxSide ||
      !Image::IsSizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  const int bpp = 8 * info.output_components;
  if (bpp != 24 && bpp != 32) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  job->image = Image::CreateForDecoding(info.output_width, info.output_height, bpp);
  if (!job->image) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = job->image->GetRow(info.output_scanline);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// ---- PNG ----

void ReadPngData(png_structp png_ptr, png_bytep data, size_t length) {
  const InputStream& stream = *static_cast<const InputStream*>(png_get_io_ptr(png_ptr));
  if (length > INT_MAX || stream->Read(1, static_cast<int>(length), data) != static_cast<int>(length)) {
    png_error(png_ptr, "unexpected EOF");
  }
}

struct PngJob {
  const InputStream* stream;
  Image* image;
  png_bytep* rows;
};

bool DecodePng(png_structp png_ptr, png_infop info_ptr, PngJob* job) {
  if (setjmp(png_jmpbuf(png_ptr))) return false;
  png_set_read_fn(png_ptr, const_cast<InputStream*>(job->stream), ReadPngData);
  png_set_user_limits(png_ptr, kMaxSide, kMaxSide);
  png_read_info(png_ptr, info_ptr);

  const png_uint_32 width = png_get_image_width(png_ptr, info_ptr);
  const png_uint_32 height = png_get_image_height(png_ptr, info_ptr);
  if (!Image::IsSizeAllowed(width, height)) return false;
  const int color_type = png_get_color_type(png_ptr, info_ptr);
  const int bit_depth = png_get_bit_depth(png_ptr, info_ptr);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_ptr);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png_ptr);
  if (bit_depth == 16) png_set_strip_16(png_ptr);
  if (bit_depth < 8) png_set_packing(png_ptr);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_RGB ||
      color_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_filler(png_ptr, 0xFF, PNG_FILLER_AFTER);
  }
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png_ptr);
  }
  png_set_interlace_handling(png_ptr);
  png_read_update_info(png_ptr, info_ptr);

  if (png_get_bit_depth(png_ptr, info_ptr) != 8) {
    ReportAssertionFailure(kUnit, 895, "info_ptr->bit_depth == 8");
  }
  const int out_type = png_get_color_type(png_ptr, info_ptr);
  if ((out_type != PNG_COLOR_TYPE_RGBA && out_type != PNG_COLOR_TYPE_RGB) ||
      png_get_rowbytes(png_ptr, info_ptr) != size_t(width) * 4) {
    ReportAssertionFailure(kUnit, 896,
                           "info_ptr->color_type == PNG_COLOR_TYPE_RGBA || "
                           "info_ptr->color_type == PNG_COLOR_TYPE_RGB");
  }

  job->image = Image::CreateForDecoding(width, height, 32);
  job->rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * (height > 0 ? height : 1)));
  if (!job->image || !job->rows) return false;
  for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = job->image->GetRow(y);
  png_read_image(png_ptr, job->rows);
  return true;
}

}  // namespace

bool IsJpeg(InputStream stream) {
  unsigned char bytes[3];
  return PeekBytes(stream, 3, bytes) && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Image* ReadJpeg(InputStream stream) {
  unsigned char* data = nullptr;
  const int length = ReadWholeStream(stream, &data);
  JpegJob job{data, size_t(length > 0 ? length : 0), nullptr};
  const bool ok = data && DecodeJpeg(&job);
  free(data);
  if (!ok) {
    delete job.image;
    return nullptr;
  }
  job.image->PadEdges();
  return job.image;
}

bool IsPng(InputStream stream) {
  unsigned char bytes[8];
  return PeekBytes(stream, 8, bytes) && png_sig_cmp(bytes, 0, 8) == 0;
}

Image* ReadPng(InputStream stream) {
  png_structp png_ptr = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  WX_ASSERT_AT(kUnit, 867, png_ptr);
  png_infop info_ptr = png_create_info_struct(png_ptr);
  WX_ASSERT_AT(kUnit, 870, info_ptr);

  PngJob job{&stream, nullptr, nullptr};
  const bool ok = DecodePng(png_ptr, info_ptr, &job);
  png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
  free(job.rows);
  if (!ok) {
    delete job.image;
    return nullptr;
  }
  job.image->PadEdges();
  return job.image;
}
