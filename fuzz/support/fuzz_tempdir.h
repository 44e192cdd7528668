// fuzz/support/fuzz_tempdir.h — a private directory, and whole-file reads
// and writes, for harnesses that need files.
//
// Made under $TMPDIR when it is set (the fuzz campaign points it at a
// memory file system, where the settings cache's syncs cost nothing),
// /tmp otherwise. Falls back to the parent itself when it cannot be made.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

inline std::string FuzzTempDir(const char* stem) {
  const char* parent = getenv("TMPDIR");
  std::string base = parent != nullptr && parent[0] != '\0' ? parent : "/tmp";
  std::string pattern = base + "/" + stem + "_XXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made != nullptr ? std::string(made) : base;
}

// The whole file, or "" when it cannot be opened.
inline std::string Slurp(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  fclose(f);
  return text;
}

// Writes `data` as the whole file; false when any step failed.
inline bool Spill(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}
