// tests/graphics/gif_builder.h — GIF files assembled by the tests, with a
// reference LZW coder written for clarity, not speed, that shares no code
// with the library.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace gift {

using Bytes = std::string;

/// A literal's bytes, NULs included.
template <size_t N>
Bytes B(const char (&s)[N]) {
  return Bytes(s, N - 1);
}

inline void U16(Bytes& b, unsigned v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

/// "GIF89a" + logical screen descriptor (+ a global table of 2^(size+1)
/// entries whose entry i is (i, 2i, 3i) when `table` is set).
inline Bytes Header(unsigned w, unsigned h, bool table, int size_field = 7) {
  Bytes b = "GIF89a";
  U16(b, w);
  U16(b, h);
  b.push_back(static_cast<char>((table ? 0x80 : 0) | 0x70 | size_field));
  b.push_back(0);
  b.push_back(0);
  if (table) {
    for (int i = 0; i < (2 << size_field); ++i) {
      b.push_back(static_cast<char>(i));
      b.push_back(static_cast<char>(2 * i));
      b.push_back(static_cast<char>(3 * i));
    }
  }
  return b;
}

inline Bytes GraphicControl(bool transparent, unsigned index) {
  Bytes b = "\x21\xF9\x04";
  b.push_back(transparent ? 0x05 : 0x04);
  b += std::string("\x0A\x00", 2);
  b.push_back(static_cast<char>(index));
  b.push_back(0);
  return b;
}

inline Bytes Descriptor(unsigned w, unsigned h, bool interlaced = false, unsigned packed_extra = 0) {
  Bytes b = "\x2C";
  U16(b, 0);
  U16(b, 0);
  U16(b, w);
  U16(b, h);
  b.push_back(static_cast<char>((interlaced ? 0x40 : 0) | packed_extra));
  return b;
}

/// `data` cut into sub-blocks of `sizes` (cycled; 255 when empty), then 00.
inline Bytes SubBlocks(const Bytes& data, std::vector<int> sizes = {}, bool terminate = true) {
  if (sizes.empty()) sizes = {255};
  Bytes b;
  size_t at = 0;
  for (size_t k = 0; at < data.size(); ++k) {
    const size_t n = std::min<size_t>(static_cast<size_t>(sizes[k % sizes.size()]), data.size() - at);
    b.push_back(static_cast<char>(n));
    b += data.substr(at, n);
    at += n;
  }
  if (terminate) b.push_back(0);
  return b;
}

struct Code {
  unsigned value;
  unsigned width;
};

/// Packs codes least significant bit first.
inline Bytes Pack(const std::vector<Code>& codes) {
  Bytes out;
  uint64_t acc = 0;
  unsigned bits = 0;
  for (const Code& c : codes) {
    acc |= static_cast<uint64_t>(c.value) << bits;
    bits += c.width;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<char>(acc & 0xFF));
  return out;
}

/// Plain LZW over `pixels` at `min` bits. With `clear_when_full` a clear
/// code follows once the table holds 4096 codes; otherwise the table stays
/// full (a "deferred clear" stream).
inline std::vector<Code> Encode(const std::vector<uint8_t>& pixels, unsigned min, bool clear_when_full = true) {
  const unsigned clear = 1u << min;
  std::vector<Code> codes;
  std::map<std::pair<unsigned, unsigned>, unsigned> dict;
  unsigned width = min + 1;
  unsigned next = clear + 2;
  codes.push_back({clear, width});
  if (pixels.empty()) {
    codes.push_back({clear + 1, width});
    return codes;
  }
  unsigned prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const unsigned c = pixels[i];
    auto it = dict.find({prefix, c});
    if (it != dict.end()) {
      prefix = it->second;
      continue;
    }
    codes.push_back({prefix, width});
    const unsigned d = next;
    if (d < 4096) {
      dict[{prefix, c}] = d;
      ++next;
    }
    if (d == (1u << width) && width < 12) {
      ++width;
    } else if (d == 4096 && clear_when_full) {
      codes.push_back({clear, width});
      dict.clear();
      width = min + 1;
      next = clear + 2;
    }
    prefix = c;
  }
  codes.push_back({prefix, width});
  if (next == (1u << width) && width < 12) ++width;
  codes.push_back({clear + 1, width});
  return codes;
}

/// The rows of an h-row interlaced image in the order they are stored.
inline std::vector<unsigned> InterlaceOrder(unsigned h) {
  std::vector<unsigned> rows;
  const unsigned start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p)
    for (unsigned r = start[p]; r < h; r += step[p]) rows.push_back(r);
  return rows;
}

/// A whole single-image GIF of w x h `pixels` (top row first).
inline Bytes SimpleGif(unsigned w, unsigned h, const std::vector<uint8_t>& pixels, unsigned min = 8,
                       bool interlaced = false) {
  std::vector<uint8_t> stored = pixels;
  if (interlaced) {
    stored.clear();
    for (unsigned r : InterlaceOrder(h)) stored.insert(stored.end(), pixels.begin() + r * w, pixels.begin() + (r + 1) * w);
  }
  Bytes b = Header(w, h, true, static_cast<int>(min) - 1);
  b += Descriptor(w, h, interlaced);
  b.push_back(static_cast<char>(min));
  b += SubBlocks(Pack(Encode(stored, min)));
  b.push_back(0x3B);
  return b;
}

/// Deterministic noise: values below `colours`.
inline std::vector<uint8_t> Noise(size_t n, unsigned colours, uint32_t seed = 12345) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& p : v) {
    x = x * 1103515245u + 12345u;
    p = static_cast<uint8_t>((x >> 16) % colours);
  }
  return v;
}

/// A GIF's blocks as the tests look at them.
struct Parsed {
  bool ok = false;
  std::string why;             ///< what was wrong when !ok
  std::vector<int> lengths;    ///< the image's data sub-block lengths
  Bytes data;                  ///< their bytes joined
  unsigned min = 0;
  size_t image_at = 0;         ///< offset of the 0x2C
};

/// Walks a file as our writer lays it out: header, global table, optional
/// extensions, one image, the trailer right after the terminator.
inline Parsed ParseStructure(const Bytes& f) {
  Parsed p;
  if (f.size() < 13 || f.compare(0, 3, "GIF") != 0) return p.why = "header", p;
  size_t at = 13;
  const uint8_t packed = static_cast<uint8_t>(f[10]);
  if (packed & 0x80) at += 3u * (2u << (packed & 7));
  while (at < f.size() && f[at] == 0x21) {
    at += 2;
    while (at < f.size() && f[at] != 0) at += 1u + static_cast<uint8_t>(f[at]);
    ++at;
  }
  if (at + 11 > f.size() || f[at] != 0x2C) return p.why = "no image", p;
  p.image_at = at;
  at += 10;
  p.min = static_cast<uint8_t>(f[at++]);
  for (;;) {
    if (at >= f.size()) return p.why = "no terminator", p;
    const unsigned len = static_cast<uint8_t>(f[at++]);
    if (len == 0) break;
    if (at + len > f.size()) return p.why = "short sub-block", p;
    p.lengths.push_back(static_cast<int>(len));
    p.data += f.substr(at, len);
    at += len;
  }
  if (at + 1 != f.size() || f[at] != 0x3B) return p.why = "trailer", p;
  p.ok = true;
  return p;
}

/// Reads back a code stream, recording each code with its width; stops at
/// the end code or when the bits run out.
struct Decoded {
  std::vector<Code> codes;
  std::vector<uint8_t> pixels;
  bool ended = false;  ///< an end code was read
};

inline Decoded DecodeReference(const Bytes& data, unsigned min) {
  Decoded d;
  const unsigned clear = 1u << min;
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(clear + 2, {});
    for (unsigned i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  unsigned width = min + 1;
  uint64_t bitpos = 0;
  const uint64_t bitend = data.size() * 8ull;
  std::vector<uint8_t> prev;
  bool have_prev = false;
  while (bitpos + width <= bitend) {
    unsigned code = 0;
    for (unsigned i = 0; i < width; ++i, ++bitpos)
      code |= ((static_cast<unsigned>(static_cast<uint8_t>(data[bitpos / 8])) >> (bitpos % 8)) & 1u) << i;
    d.codes.push_back({code, width});
    if (code == clear + 1) {
      d.ended = true;
      break;
    }
    if (code == clear) {
      reset();
      width = min + 1;
      have_prev = false;
      continue;
    }
    std::vector<uint8_t> cur;
    if (code < table.size()) cur = table[code];
    else if (code == table.size() && have_prev) {
      cur = prev;
      cur.push_back(prev[0]);
    } else break;
    d.pixels.insert(d.pixels.end(), cur.begin(), cur.end());
    if (have_prev && table.size() < 4096) {
      std::vector<uint8_t> e = prev;
      e.push_back(cur[0]);
      table.push_back(e);
      if (table.size() == (1u << width) && width < 12) ++width;
    }
    prev = cur;
    have_prev = true;
  }
  return d;
}

}  // namespace gift
