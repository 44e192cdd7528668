// qxcommon/files/dumpcontext.cpp — the diagnostic text sink.
//
// Without a file, text is copied into a 512-byte piece with CR inserted
// before each LF; a piece is handed on once it holds 510 bytes or more, so
// an LF taken at 509 (511 with its CR) still fits with the NUL.
#include <qxcommon/files.h>

#include <stdint.h>
#include <string.h>

namespace {

constexpr size_t kPiece = 512;
constexpr size_t kHandOnAt = 510;
// Room for the widest value the operators below format: a 64-bit minimum long takes 20 characters
// with its sign, plus the NUL.
constexpr unsigned int kNumberBytes = 32;

}  // namespace

// The file is borrowed, since the destructor neither closes nor deletes it; it must stay alive as
// long as the context writes to it.
DDumpContext::DDumpContext(DFile* f) noexcept : reserved(0), file(f) {}

DDumpContext::~DDumpContext() = default;

// The write result is dropped, so a caller streaming text never learns that the file refused it.
void DDumpContext::OutputString(const char* text) {
  if (file != nullptr && text != nullptr) (void)file->WriteString(text);
}

void DDumpContext::OutputNumber(const char* text) noexcept { OutputString(text); }

void DDumpContext::Flush() noexcept {
  if (file != nullptr) (void)file->Flush();
}

// With a file the text goes out whole and its LFs stay as they are; CRs are added just on the
// piecewise path.
DDumpContext& DDumpContext::operator<<(const char* text) noexcept {
  if (text == nullptr) {
    OutputString("(NULL)");
    return *this;
  }
  if (file != nullptr) {
    (void)file->WriteString(text);
    return *this;
  }
  char piece[kPiece];
  size_t n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // Tested before the next character is stored, so 600 plain characters leave as a piece of 510
    // and a last one of 90.
    if (n >= kHandOnAt) {
      piece[n] = '\0';
      OutputString(piece);
      n = 0;
    }
    if (*p == '\n') piece[n++] = '\r';
    piece[n++] = *p;
  }
  piece[n] = '\0';
  OutputString(piece);
  return *this;
}

// Prints the value as a number, not as a character: 65 gives "65", not "A".
DDumpContext& DDumpContext::operator<<(unsigned char v) noexcept {
  char b[kNumberBytes];
  // A negative result skips the output, because b may then hold no usable text.
  if (sprintfn(b, sizeof b, "%d", static_cast<int>(v)) >= 0) OutputNumber(b);
  return *this;
}

DDumpContext& DDumpContext::operator<<(unsigned short v) noexcept {
  char b[kNumberBytes];
  if (sprintfn(b, sizeof b, "%u", static_cast<unsigned int>(v)) >= 0) OutputNumber(b);
  return *this;
}

// Unlike its unsigned short and unsigned long neighbours, this one prints hexadecimal: 255 gives
// "0xFF".
DDumpContext& DDumpContext::operator<<(unsigned int v) noexcept {
  char b[kNumberBytes];
  if (sprintfn(b, sizeof b, "0x%X", v) >= 0) OutputNumber(b);
  return *this;
}

DDumpContext& DDumpContext::operator<<(int v) noexcept {
  char b[kNumberBytes];
  if (sprintfn(b, sizeof b, "%d", v) >= 0) OutputNumber(b);
  return *this;
}

DDumpContext& DDumpContext::operator<<(long v) noexcept {
  char b[kNumberBytes];
  if (sprintfn(b, sizeof b, "%ld", v) >= 0) OutputNumber(b);
  return *this;
}

DDumpContext& DDumpContext::operator<<(unsigned long v) noexcept {
  char b[kNumberBytes];
  if (sprintfn(b, sizeof b, "%lu", v) >= 0) OutputNumber(b);
  return *this;
}

DDumpContext& DDumpContext::operator<<(const void* pointer) noexcept {
  char b[kNumberBytes];
  const unsigned long address = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
  if (sprintfn(b, sizeof b, "$%lX", address) >= 0) OutputNumber(b);
  return *this;
}

// The null test must come before the virtual-style call through the pointer; an exception leaving
// Dump would end the process, as this operator is noexcept.
DDumpContext& DDumpContext::operator<<(const DObject* object) noexcept {
  if (object == nullptr) return *this << "NULL";
  object->Dump(*this);
  return *this;
}

DDumpContext& DDumpContext::operator<<(const DObject& object) noexcept { return *this << &object; }

// lineFormat is given one argument, the address of the row's first byte, so it may hold at most
// one conversion, and that for a pointer.
void DDumpContext::HexDump(const char* lineFormat, unsigned char* data, int count, int perLine) noexcept {
  if (count <= 0 || perLine <= 0 || lineFormat == nullptr || data == nullptr) return;
  int column = 0;
  for (int i = 0; i < count; ++i) {
    if (column == 0) {
      // A prefix that does not fit leaves the buffer unwritten: start it
      // empty so the row simply has none.
      char prefix[kNumberBytes];
      prefix[0] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
      (void)sprintfn(prefix, sizeof prefix, lineFormat, static_cast<const void*>(data + i));
#pragma GCC diagnostic pop
      *this << static_cast<const char*>(prefix);
    }
    char byte[8];
    (void)sprintfn(byte, sizeof byte, " %02X", static_cast<unsigned int>(data[i]));
    *this << static_cast<const char*>(byte);
    if (++column == perLine) {
      *this << "\n";
      column = 0;
    }
  }
  // Ends a partial last row: 20 bytes at 16 per line leave column at 4, while 32 bytes leave it at
  // 0 and need no further newline.
  if (column != 0) *this << "\n";
}
