// Size and resolution of a PNG or BMP picture, read from the file's header.
#pragma once

#include <string>
#include <vector>

namespace tcs {

struct PictureInfo {
  bool png = false;  // else BMP
  int width = 0;     // pixels
  int height = 0;
  // Dots per inch the file states; 96 when it states none (and always for BMP, which spreadsheet
  // programs show at 96 dpi).
  double dpi_x = 96;
  double dpi_y = 96;
};

// False with *error set when the bytes are not a PNG or an uncompressed 24-bit bottom-up BMP
// (the only bitmap form every spreadsheet program shows), or their header is cut short.
bool ReadPictureInfo(const std::vector<unsigned char>& bytes, PictureInfo* info,
                     std::string* error);

}  // namespace tcs
