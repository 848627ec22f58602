// Reads the size and resolution of PNG and BMP pictures from their headers.
#include "reports/picture_info.h"

#include <cstdint>
#include <cstring>

namespace tcs {

namespace {

// Big-endian, as PNG stores its numbers.
uint32_t Big32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Little-endian, as BMP headers store theirs.
uint32_t Little32(const unsigned char* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[1]) << 8 | p[0];
}

uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// 1 << 20 = 1048576 pixels per side; this limit also keeps the casts to int in range.
constexpr uint32_t kMaxSide = 1 << 20;

// 33 bytes are the 8-byte signature plus the first chunk's length (4), type (4), 13 data bytes and
// CRC (4); the type is at 12, the width at 16, the height at 20.
bool ReadPng(const std::vector<unsigned char>& b, PictureInfo* info, std::string* error) {
  // The IHDR chunk comes first: length, type, width, height.
  if (b.size() < 33 || std::memcmp(&b[12], "IHDR", 4) != 0) {
    *error = "PNG 文件头不完整";
    return false;
  }
  const uint32_t width = Big32(&b[16]);
  const uint32_t height = Big32(&b[20]);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    *error = "PNG 图片的尺寸无效";
    return false;
  }
  info->png = true;
  info->width = static_cast<int>(width);
  info->height = static_cast<int>(height);
  // A pHYs chunk in pixels per metre gives the resolution.
  size_t pos = 8;
  // Walks the chunks from offset 8; each needs its 8-byte length and type inside the buffer.
  while (pos + 8 <= b.size()) {
    const uint32_t length = Big32(&b[pos]);
    const unsigned char* type = &b[pos + 4];
    // pHYs comes before the image data in PNG, so the search ends at IDAT or IEND.
    if (std::memcmp(type, "IEND", 4) == 0 || std::memcmp(type, "IDAT", 4) == 0) break;
    // pHYs data is 4 bytes x, 4 bytes y and 1 unit byte, so all 9 must be present.
    if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && pos + 8 + 9 <= b.size()) {
      const unsigned char* data = &b[pos + 8];
      // Unit 1 is the metre; a value of 3780 pixels per metre gives 3780 * 0.0254 = 96.012 dpi.
      // Any other unit leaves the default of 96.
      if (data[8] == 1 && Big32(data) > 0 && Big32(data + 4) > 0) {
        info->dpi_x = Big32(data) * 0.0254;
        info->dpi_y = Big32(data + 4) * 0.0254;
      }
      break;
    }
    // A length larger than the buffer ends the walk before the size_t addition can run past the
    // data; 12 covers the length, type and CRC fields.
    if (length > b.size()) break;
    pos += 12 + static_cast<size_t>(length);
  }
  return true;
}

bool ReadBmp(const std::vector<unsigned char>& b, PictureInfo* info, std::string* error) {
  // 54 = 14-byte file header + 40-byte info header; the info header's own size is at offset 14.
  if (b.size() < 54 || Little32(&b[14]) < 40) {
    *error = "BMP 文件头不完整";
    return false;
  }
  // Signed reads: a negative height means top-down rows, and the check below rejects it.
  const int32_t width = static_cast<int32_t>(Little32(&b[18]));
  const int32_t height = static_cast<int32_t>(Little32(&b[22]));
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kMaxSide ||
      static_cast<uint32_t>(height) > kMaxSide) {
    *error = "BMP 图片的尺寸无效 (只接受自下而上存放的图片)";
    return false;
  }
  // Offset 28 holds the bits per pixel and offset 30 the compression, which must be 0 (none).
  if (Little16(&b[28]) != 24 || Little32(&b[30]) != 0) {
    *error = "BMP 图片不是未压缩的 24 位真彩色图片";
    return false;
  }
  info->png = false;
  info->width = width;
  info->height = height;
  // BMP resolution fields are not read; 96 is always used.
  info->dpi_x = 96;
  info->dpi_y = 96;
  return true;
}

}  // namespace

bool ReadPictureInfo(const std::vector<unsigned char>& bytes, PictureInfo* info,
                     std::string* error) {
  *info = PictureInfo();
  // Reached after *info has been reset to defaults, so a failed read leaves those defaults.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
    return ReadPng(bytes, info, error);
  }
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ReadBmp(bytes, info, error);
  *error = "不是 PNG 或 BMP 图片";
  return false;
}

}  // namespace tcs
