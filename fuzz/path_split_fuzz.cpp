// fuzz/path_split_fuzz.cpp — the path object's split over arbitrary bytes.
//
// Input: the path (up to the first NUL). Properties: drive, directory, file
// name and extension put together give the full path back; the base name is
// the end of the full path; the directory parts end, each one shorter than
// the one before.
#include <stdint.h>
#include <string.h>

#include <string>

#include <qxcommon/files.h>

#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const CCPath p(text.c_str());
  const std::string full = p.FullPath();
  QX_FUZZ_CHECK(full.size() == strlen(text.c_str()));
  QX_FUZZ_CHECK(full.find('/') == std::string::npos);
  QX_FUZZ_CHECK(std::string(p.Drive()) + p.Directory() + p.Filename() + p.Extension() == full);
  const std::string base = p.Basename(), dirname = p.Dirname();
  QX_FUZZ_CHECK(dirname.size() <= full.size());
  QX_FUZZ_CHECK(full.compare(0, dirname.size(), dirname) == 0);
  if (!base.empty()) QX_FUZZ_CHECK(full.find(base, dirname.size()) != std::string::npos);

  CCStringList parts;
  p.GetDirectoryParts(parts);
  QX_FUZZ_CHECK(parts.Size() >= 1);
  QX_FUZZ_CHECK(full == parts.Get(0));
  for (int i = 1; i < parts.Size(); ++i) QX_FUZZ_CHECK(strlen(parts.Get(i)) < strlen(parts.Get(i - 1)));
  return 0;
}
