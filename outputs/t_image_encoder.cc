/*
 * Encodes a view of 0x00RRGGBB words as JPEG through libjpeg-turbo, which reads the words directly
 * as BGRX, or as PNG through libpng, which gets each row repacked to RGB bytes. Each encoding
 * keeps its library state in a job struct whose destructor releases it, and makes its library
 * calls in a separate function that sets a setjmp point. A library error jumps back to that point,
 * the function returns false, and the job's destructor cleans up. The public methods check the
 * view, install the error handling, run the job and hand the bytes to `out`.
 */
#include "outputs/t_image_encoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace {

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg calls error_exit on a fatal error and expects it not to return; jumping to RunJpeg's
// setjmp point makes RunJpeg return false. The cast holds because `base` is JpegError's first
// member.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(error->jump, 1);
}

// Replaces output_message so libjpeg's warnings and error texts are not printed.
void JpegSilence(j_common_ptr /*info*/) {}

// Everything setjmp must not see change lives here, outside the function
// that calls it.
struct JpegJob {
  jpeg_compress_struct info{};
  JpegError error{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Runs on success and failure alike; it frees the buffer that jpeg_mem_dest allocated, which is
  // why Jpeg copies the bytes out first.
  ~JpegJob() {
    jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

bool RunJpeg(JpegJob& job, const TPixelView& view, int quality) {
  // setjmp returns 0 when first set and 1 after JpegErrorExit jumps back, so a failure in any call
  // below returns false.
  if (setjmp(job.error.jump)) return false;
  jpeg_create_compress(&job.info);
  jpeg_mem_dest(&job.info, &job.buffer, &job.size);
  job.info.image_width = static_cast<JDIMENSION>(view.width);
  job.info.image_height = static_cast<JDIMENSION>(view.height);
  // 0x00RRGGBB words are B, G, R, X bytes in memory on this little-endian
  // machine: libjpeg-turbo reads them as they are.
  job.info.input_components = 4;
  job.info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&job.info);
  // Out-of-range values are clamped, e.g. 0 becomes 1 and 120 becomes 100; TRUE forces baseline
  // quantisation tables.
  jpeg_set_quality(&job.info, std::clamp(quality, 1, 100), TRUE);
  job.info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&job.info, TRUE);
  // jpeg_write_scanlines advances next_scanline. Row y starts y * strideWords words after
  // `pixels`, e.g. with stride 704 the rows start 704 words apart, whatever the width.
  while (job.info.next_scanline < job.info.image_height) {
    const uint32_t* row =
        view.pixels + static_cast<size_t>(job.info.next_scanline) * view.strideWords;
    // JSAMPROW is not const, hence the const_cast; the compressor only reads the row.
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(row))};
    jpeg_write_scanlines(&job.info, rows, 1);
  }
  jpeg_finish_compress(&job.info);
  return true;
}

// libpng's write callback: it appends each piece of output to the string that RunPng passed as the
// io pointer.
void PngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// PngAppend keeps nothing buffered, so a flush has nothing to do.
void PngFlush(png_structp /*png*/) {}

struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> row;
  ~PngJob() { png_destroy_write_struct(&png, &info); }
};

bool RunPng(PngJob& job, const TPixelView& view, std::string& out) {
  // With no error function given at creation, libpng's default handler jumps to this buffer on
  // failure.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_set_write_fn(job.png, &out, PngAppend, PngFlush);
  // Level 1 trades file size for speed.
  png_set_compression_level(job.png, 1);
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(view.width),
               static_cast<png_uint_32>(view.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job.png, job.info);
  for (int y = 0; y < view.height; ++y) {
    const uint32_t* source = view.pixels + static_cast<size_t>(y) * view.strideWords;
    for (int x = 0; x < view.width; ++x) {
      // Unpacks one word into R, G and B bytes, e.g. 0x00112233 gives 0x11, 0x22, 0x33; the top
      // byte is dropped.
      job.row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(source[x] >> 16);
      job.row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(source[x] >> 8);
      job.row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(source[x]);
    }
    png_write_row(job.png, job.row.data());
  }
  png_write_end(job.png, nullptr);
  return true;
}

}  // namespace

bool TImageEncoder::Jpeg(const TPixelView& view, int quality, std::string& out) {
  out.clear();
  // A stride shorter than the width cannot hold a full row, so such a view is refused, as is an
  // empty one.
  if (view.IsEmpty() || view.strideWords < view.width) return false;
  JpegJob job;
  // The handler is set before RunJpeg calls jpeg_create_compress, because that call already
  // reports errors through info.err.
  job.info.err = jpeg_std_error(&job.error.base);
  job.error.base.error_exit = JpegErrorExit;
  job.error.base.output_message = JpegSilence;
  if (!RunJpeg(job, view, quality)) return false;
  out.assign(reinterpret_cast<const char*>(job.buffer), job.size);
  return true;
}

bool TImageEncoder::Png(const TPixelView& view, std::string& out) {
  out.clear();
  if (view.IsEmpty() || view.strideWords < view.width) return false;
  PngJob job;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (job.png == nullptr) return false;
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) return false;
  // Sized once at 3 bytes a pixel, e.g. width 640 gives 1920 bytes, and reused for every row.
  job.row.resize(static_cast<size_t>(view.width) * 3);
  if (RunPng(job, view, out)) return true;
  // A failure part-way leaves whatever PngAppend had already written, so `out` is emptied.
  out.clear();
  return false;
}
