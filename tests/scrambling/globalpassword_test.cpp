// tests/scrambling/globalpassword_test.cpp — the library-wide password from a
// real settings file through the settings cache.
#include <qxcommon/config.h>
#include <qxcommon/scrambling.h>
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "support/tempdir.h"

namespace {

// Stores a password as a key cypher string in a temporary settings file and checks when
// GetGlobalPassword gives it back, into a buffer or a string. QXCOMMON_PASSWORD_FILE points the
// library at the file, and Store rewrites both content and mode. The settings cache must be
// running for a read to succeed, and is emptied before each rewrite. On refusal a buffer keeps
// what it held, while a string is emptied.
class GlobalPassword : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, IniCacheStartup());
    file_ = dir_.File("qxpassword.ini");
    setenv("QXCOMMON_PASSWORD_FILE", file_.c_str(), 1);
  }
  void TearDown() override {
    IniCacheCleanup();
    unsetenv("QXCOMMON_PASSWORD_FILE");
  }

  // Writes the settings file with `value` under [qxcommon] Password, mode `mode`.
  void Store(const std::string& value, mode_t mode = 0600, const char* key = "Password") {
    _IniCleanup();  // forget what the cache holds, so the new file is read
    ASSERT_TRUE(qx::test::WriteFile(file_, std::string("[qxcommon]\r\n") + key + "=" + value + "\r\n"));
    // Set by chmod, which the umask does not alter, because the mode decides whether the password
    // is accepted.
    ASSERT_EQ(0, chmod(file_.c_str(), mode));
  }

  static std::string Cypher(const char* password) {
    // Room for the longest result: 12 digits, 4 for each of at most 1020 characters, and the NUL
    // make 4093.
    char out[4200];
    MakeKeyCypherStr(password, out, sizeof out);
    return out;
  }

  qx::test::TempDir dir_;
  std::string file_;
};

TEST_F(GlobalPassword, ReadsTheStoredKeyCypherString) {
  Store(Cypher("s3cret pass"));
  char buf[64] = "";
  EXPECT_EQ(1, GetGlobalPassword(buf, sizeof buf));
  EXPECT_STREQ("s3cret pass", buf);
  CCString s("old");
  EXPECT_EQ(1, GetGlobalPassword(s));
  EXPECT_STREQ("s3cret pass", s);
  Store(Cypher("read-only"), 0400);
  EXPECT_EQ(1, GetGlobalPassword(buf, sizeof buf));
  EXPECT_STREQ("read-only", buf);
}

TEST_F(GlobalPassword, BufferMustExceedTheLength) {
  Store(Cypher("12345"));
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(0, GetGlobalPassword(buf, 5));  // size equal to the length
  EXPECT_STREQ("xxxxxxx", buf);
  EXPECT_EQ(1, GetGlobalPassword(buf, 6));
  EXPECT_STREQ("12345", buf);
  EXPECT_EQ(0, GetGlobalPassword(nullptr, 6));
  EXPECT_EQ(0, GetGlobalPassword(buf, 0));
  EXPECT_EQ(0, GetGlobalPassword(buf, -1));
  // The string form goes through 260 bytes.
  Store(Cypher(std::string(260, 'p').c_str()));
  // With its NUL the password needs 261 bytes, one too many; the 259 characters stored next just
  // fit.
  CCString s("old");
  EXPECT_EQ(0, GetGlobalPassword(s));
  EXPECT_STREQ("", s);
  Store(Cypher(std::string(259, 'p').c_str()));
  EXPECT_EQ(1, GetGlobalPassword(s));
  EXPECT_EQ(259u, s.Length());
}

TEST_F(GlobalPassword, RefusesWhatIsNotAnOwnerOnlyKeyCypher) {
  struct Row { const char* what; std::string value; mode_t mode; const char* key; };
  const Row rows[] = {
      {"group may read", Cypher("pw"), 0640, "Password"},
      {"others may read", Cypher("pw"), 0604, "Password"},
      {"others may write", Cypher("pw"), 0602, "Password"},
      {"group may execute", Cypher("pw"), 0610, "Password"},
      {"stored in clear", "plain-password", 0600, "Password"},
      {"negative count", "00000000FFFE0000", 0600, "Password"},
      {"empty password", "000000000000", 0600, "Password"},
      {"no such key", Cypher("pw"), 0600, "Other"},
  };
  // The mode rows and the last row hold a good cypher, so only the mode or the key name can cause
  // their refusal.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Store(r.value, r.mode, r.key);
    char buf[64] = "untouched";
    EXPECT_EQ(0, GetGlobalPassword(buf, sizeof buf));
    EXPECT_STREQ("untouched", buf);
    CCString s("old");
    EXPECT_EQ(0, GetGlobalPassword(s));
    EXPECT_STREQ("", s);
  }
}

TEST_F(GlobalPassword, NoFileNoDirectoryNoCache) {
  char buf[64] = "untouched";
  EXPECT_EQ(0, GetGlobalPassword(buf, sizeof buf));  // no file yet
  setenv("QXCOMMON_PASSWORD_FILE", dir_.path().c_str(), 1);
  // With an owner-only mode, the refusal below comes from the path being a directory and not from
  // its permissions.
  EXPECT_EQ(0, chmod(dir_.path().c_str(), 0700));
  EXPECT_EQ(0, GetGlobalPassword(buf, sizeof buf));  // a directory
  setenv("QXCOMMON_PASSWORD_FILE", file_.c_str(), 1);
  Store(Cypher("pw"));
  // The stored file is good, so the stopped cache alone explains the refusal; after the restart
  // the same file is read.
  IniCacheCleanup();
  EXPECT_EQ(0, GetGlobalPassword(buf, sizeof buf));  // the library is not started
  EXPECT_STREQ("untouched", buf);
  ASSERT_EQ(1, IniCacheStartup());
  EXPECT_EQ(1, GetGlobalPassword(buf, sizeof buf));
  EXPECT_STREQ("pw", buf);
}

}  // namespace
