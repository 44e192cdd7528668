// tests/graphics/bmp_builder.h — BMP and icon files built byte by byte.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace bmpt {

inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
inline void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Rgb {
  uint8_t r, g, b;
};

/// A 40-byte info header.
inline std::string InfoHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                              uint32_t colours_used, uint16_t planes = 1) {
  std::string s;
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(width));
  Put32(s, static_cast<uint32_t>(height));
  Put16(s, planes);
  Put16(s, bits);
  Put32(s, compression);
  for (int i = 0; i < 3; ++i) Put32(s, 0);  // image size, resolutions
  Put32(s, colours_used);
  Put32(s, 0);
  return s;
}

inline std::string Table(const std::vector<Rgb>& colours) {
  std::string s;
  for (const Rgb& c : colours) {
    s += static_cast<char>(c.b);
    s += static_cast<char>(c.g);
    s += static_cast<char>(c.r);
    s += '\0';
  }
  return s;
}

/// Colour i of a test table: distinct for every i below 256.
inline Rgb Colour(unsigned i) {
  return Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)};
}
inline std::vector<Rgb> Colours(unsigned n) {
  std::vector<Rgb> v;
  for (unsigned i = 0; i < n; ++i) v.push_back(Colour(i));
  return v;
}

/// Uncompressed rows from a top-first index image: bottom row first, each
/// padded to 4 bytes.
inline std::string Rows(const std::vector<uint8_t>& top_first, uint32_t width, uint32_t height, unsigned bits) {
  std::string s;
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  for (uint32_t r = height; r > 0; --r) {
    std::string row(stride, '\0');
    for (uint32_t c = 0; c < width; ++c) {
      const uint8_t v = top_first[static_cast<size_t>(r - 1) * width + c];
      if (bits == 8) {
        row[c] = static_cast<char>(v);
      } else if (bits == 4) {
        row[c / 2] = static_cast<char>(row[c / 2] | (c % 2 == 0 ? v << 4 : v));
      } else {
        row[c / 8] = static_cast<char>(row[c / 8] | ((v & 1) << (7 - c % 8)));
      }
    }
    s += row;
  }
  return s;
}

/// A whole file: file header, info header, `table`, then `pixels`. The
/// pixel offset is the true one unless `offset` is given.
inline std::string File(const std::string& info, const std::string& table, const std::string& pixels,
                        int64_t offset = -1) {
  std::string s = "BM";
  const size_t start = 14 + info.size() + table.size();
  Put32(s, static_cast<uint32_t>(start + pixels.size()));
  Put16(s, 0);
  Put16(s, 0);
  Put32(s, static_cast<uint32_t>(offset < 0 ? static_cast<int64_t>(start) : offset));
  return s + info + table + pixels;
}

/// A simple uncompressed BMP of a top-first index image with a full table.
inline std::string Simple(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, uint16_t bits) {
  return File(InfoHeader(static_cast<int32_t>(w), static_cast<int32_t>(h), bits, 0, 0),
              Table(Colours(1u << bits)), Rows(px, w, h, bits));
}

/// One 32 x 32 4-bit icon image as stored in a file: header height 64,
/// `xor_px` top first, `mask` bits set where mask_at(row, col) (top-first).
template <class MaskAt>
std::string IconImage(const std::vector<uint8_t>& xor_px, MaskAt mask_at, uint32_t header_height = 64) {
  std::string s = InfoHeader(32, static_cast<int32_t>(header_height), 4, 0, 0);
  s += Table(Colours(16));
  s += Rows(xor_px, 32, 32, 4);
  std::vector<uint8_t> mask(32 * 32);
  for (unsigned r = 0; r < 32; ++r) {
    for (unsigned c = 0; c < 32; ++c) mask[r * 32 + c] = mask_at(r, c) ? 1 : 0;
  }
  s += Rows(mask, 32, 32, 1);
  return s;
}

/// An icon file holding `images` (each entry names its image's size and
/// place; the directory's bytes describe 32 x 32 at 4 bits).
inline std::string IconFile(const std::vector<std::string>& images) {
  std::string s;
  Put16(s, 0);
  Put16(s, 1);
  Put16(s, static_cast<uint32_t>(images.size()));
  size_t offset = 6 + 16 * images.size();
  for (const std::string& im : images) {
    s += static_cast<char>(32);
    s += static_cast<char>(32);
    s += static_cast<char>(16);
    s += '\0';
    Put16(s, 1);
    Put16(s, 4);
    Put32(s, static_cast<uint32_t>(im.size()));
    Put32(s, static_cast<uint32_t>(offset));
    offset += im.size();
  }
  for (const std::string& im : images) s += im;
  return s;
}

}  // namespace bmpt
