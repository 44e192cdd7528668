// qxcommon/tunnels/message_info.cpp — the message carried by a tunnel.
//
// Binary bodies are kept as hexadecimal text so that a message has one form
// whatever it carries, and a listener may print any body as it stands.
#include <limits.h>

#include <qxcommon/tunnels.h>

namespace {

// A string holds at most 2^31 characters, two per byte.
constexpr unsigned long kMaxBinaryBytes = 0x3FFFFFFFul;

}  // namespace

CMessageInfo::CMessageInfo() noexcept : version(0) {}

CMessageInfo::CMessageInfo(const CCString& text) noexcept : version(0) { (void)SetInfo(0, text); }

CMessageInfo::CMessageInfo(const unsigned char* data, unsigned long size) noexcept : version(0) {
  (void)SetInfo(0, data, size);
}

CMessageInfo::CMessageInfo(long v, const unsigned char* data, unsigned long size) noexcept : version(0) {
  (void)SetInfo(v, data, size);
}

CMessageInfo::CMessageInfo(long v, const CCString& text) noexcept : version(0) { (void)SetInfo(v, text); }

CMessageInfo::CMessageInfo(const CMessageInfo& other) noexcept : version(other.version), info(other.info) {}

CMessageInfo& CMessageInfo::operator=(const CMessageInfo& other) noexcept {
  if (this != &other) {
    version = other.version;
    info = other.info;
  }
  return *this;
}

CMessageInfo::~CMessageInfo() = default;

CBaseResult CMessageInfo::SetInfo(long v, const CCString& text) noexcept {
  version = v;
  if (&text == &info) return CBR_SUCCESS;
  if (info.Copy(text) != 0) {
    info.Copy(nullptr);
    return CBR_ERROR;
  }
  return CBR_SUCCESS;
}

CBaseResult CMessageInfo::SetInfo(long v, const unsigned char* data, unsigned long size) noexcept {
  version = v;
  if (data == nullptr || size == 0) {
    info.Copy(nullptr);
    return CBR_SUCCESS;
  }
  if (size > kMaxBinaryBytes || info.BinaryToString(data, static_cast<unsigned int>(size)) != 0) {
    info.Copy(nullptr);
    return CBR_ERROR;
  }
  return CBR_SUCCESS;
}

CBaseResult CMessageInfo::GetInfo(long& v, CCString& text) const noexcept {
  v = version;
  if (&text == &info) return CBR_SUCCESS;
  return text.Copy(info) == 0 ? CBR_SUCCESS : CBR_ERROR;
}

CBaseResult CMessageInfo::GetInfo(long& v, unsigned char* buffer, unsigned long bufferSize,
                                  unsigned long& size) const noexcept {
  v = version;
  const unsigned int bytes = info.Length() / 2;
  size = bytes;
  if (bytes > bufferSize) return CBR_ERROR;
  if (bytes == 0) return CBR_SUCCESS;
  // A text body is not hexadecimal: reporting success would hand the caller
  // a buffer of whatever it held before.
  return info.StringToBinary(buffer, bytes) == 0 ? CBR_SUCCESS : CBR_ERROR;
}
