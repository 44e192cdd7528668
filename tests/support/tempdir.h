// tests/support/tempdir.h — a per-test temporary directory.
#pragma once

#include <string>

namespace qx::test {

/// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
/// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The directory, without a trailing slash.
  const std::string& path() const { return path_; }
  /// `name` inside the directory.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Writes `bytes` to `path`, replacing it; false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
/// The whole content of `path`, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace qx::test
