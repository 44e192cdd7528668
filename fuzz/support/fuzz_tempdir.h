// fuzz/support/fuzz_tempdir.h — a private directory for harnesses that
// need files.
//
// Made under $TMPDIR when it is set (the fuzz campaign points it at a
// memory file system, where the settings cache's syncs cost nothing),
// /tmp otherwise. Falls back to the parent itself when it cannot be made.
#pragma once

#include <stdlib.h>

#include <string>

inline std::string FuzzTempDir(const char* stem) {
  const char* parent = getenv("TMPDIR");
  std::string base = parent != nullptr && parent[0] != '\0' ? parent : "/tmp";
  std::string pattern = base + "/" + stem + "_XXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made != nullptr ? std::string(made) : base;
}
