/*
 * Converts between BGRX pixels in memory and PNG files. Writing goes row by row through libpng's
 * low-level interface, whose errors jump back into the function; reading uses its simplified
 * interface, which reports failure by return value.
 */
#include "platform/png_io.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace quelm {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool WritePngFromBgrx(const std::string& path, const std::uint8_t* bgrx, int width, int height, int stride) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so that a jump back from a libpng error skips no destructor and the
  // return still frees the row.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  // Frames are large and written often by tests and dumps: favour speed over size.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = bgrx + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      row[3 * x + 0] = src[4 * x + 2];
      row[3 * x + 1] = src[4 * x + 1];
      row[3 * x + 2] = src[4 * x + 0];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // FileCloser drops the result of fclose, so a write error on the last buffered bytes has to show
  // in this flush.
  return std::fflush(file.get()) == 0;
}

bool ReadPngAsBgrx(const std::string& path, PngPicture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // A read that fails after this leaves out with the new size and its old pixels gone.
  out.bgrx.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.bgrx.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // Alpha is dropped, not blended: a transparent pixel keeps its stored colour.
  for (std::size_t i = 3; i < out.bgrx.size(); i += 4) out.bgrx[i] = 0;
  return true;
}

}  // namespace quelm
