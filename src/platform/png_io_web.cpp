// A web page writes and reads no files: frame dumps are not offered there.
#include "platform/png_io.h"

namespace quelm {

bool WritePngFromBgrx(const std::string&, const std::uint8_t*, int, int, int) { return false; }
bool ReadPngAsBgrx(const std::string&, PngPicture&) { return false; }

}  // namespace quelm
