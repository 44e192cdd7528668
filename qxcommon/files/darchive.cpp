// qxcommon/files/darchive.cpp — the archive and the serialisable base.
//
// Values are packed byte by byte, least significant first, so the archive
// reads the same on any host; a long is 4 bytes on the archive even where it
// is 8 in memory. Every load goes through a scratch area and reaches the
// value only when all of its bytes arrived.
#include <qxcommon/files.h>

#include <stdint.h>
#include <string.h>

namespace {

void Put(unsigned char* out, uint64_t v, unsigned int n) noexcept {
  for (unsigned int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t Get(const unsigned char* in, unsigned int n) noexcept {
  uint64_t v = 0;
  for (unsigned int i = 0; i < n; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}

}  // namespace

DArchive::DArchive() noexcept : file(nullptr), mode(0), extra(0) {}

DArchive::DArchive(DFile* f, Mode m, int x) noexcept : file(f), mode(m), extra(x) {}

int DArchive::Read(void* buffer, unsigned int n) noexcept { return file == nullptr ? 0 : file->Read(buffer, n); }

int DArchive::Write(const void* buffer, unsigned int n) noexcept {
  return file == nullptr ? 0 : file->Write(buffer, n);
}

int DArchive::Close() noexcept {
  file = nullptr;
  mode = 0;
  return 1;
}

// Reads or writes the n bytes at `bytes`: 1 when all n moved.
int DArchive::Transfer(unsigned char* bytes, unsigned int n) noexcept {
  const int moved = mode == Load ? Read(bytes, n) : Write(bytes, n);
  return moved == static_cast<int>(n) ? 1 : 0;
}

int DArchive::Serialize(unsigned char& v) noexcept {
  unsigned char b[1] = {v};
  if (Transfer(b, 1) == 0) return 0;
  v = b[0];
  return 1;
}

int DArchive::Serialize(unsigned short& v) noexcept {
  unsigned char b[2];
  Put(b, v, 2);
  if (Transfer(b, 2) == 0) return 0;
  v = static_cast<unsigned short>(Get(b, 2));
  return 1;
}

int DArchive::Serialize(int& v) noexcept {
  unsigned char b[4];
  Put(b, static_cast<uint32_t>(v), 4);
  if (Transfer(b, 4) == 0) return 0;
  v = static_cast<int32_t>(static_cast<uint32_t>(Get(b, 4)));
  return 1;
}

int DArchive::Serialize(long& v) noexcept {
  if (mode != Load && (v < INT32_MIN || v > INT32_MAX)) return 0;
  unsigned char b[4];
  Put(b, static_cast<uint32_t>(static_cast<int32_t>(v)), 4);
  if (Transfer(b, 4) == 0) return 0;
  v = static_cast<int32_t>(static_cast<uint32_t>(Get(b, 4)));
  return 1;
}

int DArchive::Serialize(unsigned long& v) noexcept {
  if (mode != Load && v > 0xFFFFFFFFul) return 0;
  unsigned char b[4];
  Put(b, v, 4);
  if (Transfer(b, 4) == 0) return 0;
  v = static_cast<unsigned long>(Get(b, 4));
  return 1;
}

int DArchive::Serialize(float& v) noexcept {
  static_assert(sizeof(float) == 4, "float must be IEEE single");
  uint32_t bits = 0;
  memcpy(&bits, &v, 4);
  unsigned char b[4];
  Put(b, bits, 4);
  if (Transfer(b, 4) == 0) return 0;
  bits = static_cast<uint32_t>(Get(b, 4));
  memcpy(&v, &bits, 4);
  return 1;
}

int DArchive::Serialize(double& v) noexcept {
  static_assert(sizeof(double) == 8, "double must be IEEE double");
  uint64_t bits = 0;
  memcpy(&bits, &v, 8);
  unsigned char b[8];
  Put(b, bits, 8);
  if (Transfer(b, 8) == 0) return 0;
  bits = Get(b, 8);
  memcpy(&v, &bits, 8);
  return 1;
}

int DObject::Serialize(DArchive&) { return 1; }

void DObject::Dump(DDumpContext&) const {}

DObject::~DObject() = default;
