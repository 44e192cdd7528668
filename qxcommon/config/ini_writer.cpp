// qxcommon/config/ini_writer.cpp — the canonical form of a settings file.
//
// Line ends are CR LF, the form the files have always had on disk; the
// reader accepts LF alone as well. Text is UTF-8 without a byte-order mark.
#include "config/ini_writer.h"

namespace qx {

int WriteIniText(CIniFile& file, ByteBuffer& out) noexcept {
  if (file.Size() == 0) return 0;
  CBaseHashTableSortedIterator sections(file, HASH_ITER_KEYS, nullptr);
  for (;;) {
    unsigned int length = 0;
    const unsigned char* name = sections.nextKey(&length);
    if (name == nullptr) break;
    auto* section = static_cast<CIniSection*>(const_cast<void*>(file.Get(name, length)));
    if (section == nullptr) return 1;
    if (!out.Append("[", 1) || !out.Append(name, length - 1) || !out.Append("]\r\n", 3)) return 1;
    if (section->entries.Size() > 0) {
      CCStringHashTableIterator entries(section->entries, HASH_ITER_VALUES | HASH_ITER_NOCOPY);
      for (;;) {
        const char* text = entries.nextValue();
        if (text == nullptr) break;
        if (!out.Append(text) || !out.Append("\r\n", 2)) return 1;
      }
      if (entries.GetState() != CBR_SUCCESS) return 1;
    }
    if (!out.Append("\r\n", 2)) return 1;
  }
  return sections.GetState() == CBR_SUCCESS ? 0 : 1;
}

}  // namespace qx
