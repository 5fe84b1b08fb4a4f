// PNG files of 32-bit BGRX pictures (the frame buffer's byte order), as 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelm {

// Writes width x height pixels starting at bgrx, rows stride bytes apart. False on any I/O error.
bool WritePngFromBgrx(const std::string& path, const std::uint8_t* bgrx, int width, int height, int stride);

struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgrx;  // width * 4 bytes per row, fourth byte 0
};
// Reads any PNG libpng understands, converted to BGRX. False when the file is missing or broken.
bool ReadPngAsBgrx(const std::string& path, PngPicture& out);

}  // namespace quelm
