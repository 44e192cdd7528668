// tests/tunnels/message_info_test.cpp — the message record.
#include <gtest/gtest.h>
#include <string.h>

#include <qxcommon/tunnels.h>

namespace {

// Byte data is stored as text, two upper-case hexadecimal digits a byte, so 0x01 keeps its leading
// zero. The same text must decode to the original bytes.
TEST(MessageInfo, BinaryBodyIsUpperCaseHexAndDecodesBack) {
  const unsigned char bytes[] = {0x01, 0xAB};
  const CMessageInfo m(5, bytes, 2);
  EXPECT_STREQ("01AB", m);
  EXPECT_EQ(5, m.GetMessageVersion());

  long version = 0;
  unsigned long size = 0;
  unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // One byte of room cannot take two decoded bytes. The call fails but still sets the version and
  // the size needed, so a caller can learn how large a buffer to bring.
  EXPECT_EQ(CBR_ERROR, m.GetInfo(version, out, 1, size));
  EXPECT_EQ(2u, size);
  EXPECT_EQ(5, version);
  EXPECT_EQ(0xEE, out[0]) << "nothing is decoded into a short buffer";

  EXPECT_EQ(CBR_SUCCESS, m.GetInfo(version, out, 2, size));
  EXPECT_EQ(2u, size);
  EXPECT_EQ(0, memcmp(out, bytes, 2));
  // The untouched third byte shows that decoding writes exactly two bytes and adds no terminator.
  EXPECT_EQ(0xEE, out[2]);
}

// The reported size is half the body's length, rounded down, even when decoding fails: "hello!"
// has six characters and gives 3.
TEST(MessageInfo, DecodingBodiesThatAreNotBytes) {
  struct Row { const char* body; CBaseResult result; unsigned long size; };
  const Row rows[] = {
      {"", CBR_SUCCESS, 0},
      {"ABC", CBR_SUCCESS, 1},       // the odd last character is ignored
      {"hello!", CBR_ERROR, 3},      // text, not hexadecimal: not a success
      {"0G", CBR_ERROR, 1},
      {"ab", CBR_SUCCESS, 1},        // lower-case digits decode too
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    const CMessageInfo m(7, CCString(r.body));
    long version = 0;
    // No row expects 99, so a call that left the size unset would fail the check.
    unsigned long size = 99;
    unsigned char out[8] = {};
    EXPECT_EQ(r.result, m.GetInfo(version, out, sizeof out, size));
    EXPECT_EQ(r.size, size);
    EXPECT_EQ(7, version);
  }
  const CMessageInfo m(CCString("ABCD"));
  long version = 0;
  unsigned long size = 0;
  EXPECT_EQ(CBR_ERROR, m.GetInfo(version, nullptr, 8, size)) << "null buffer";
  EXPECT_EQ(2u, size);
}

TEST(MessageInfo, SettingCopyingAndReadingText) {
  CMessageInfo m;
  EXPECT_EQ(0, m.GetMessageVersion());
  EXPECT_STREQ("", m);

  EXPECT_EQ(CBR_SUCCESS, m.SetInfo(-3, CCString("job done")));
  long version = 0;
  CCString text("old");
  EXPECT_EQ(CBR_SUCCESS, m.GetInfo(version, text));
  EXPECT_EQ(-3, version);
  EXPECT_STREQ("job done", text);

  CMessageInfo copy(m);
  EXPECT_STREQ("job done", copy);
  EXPECT_EQ(-3, copy.version);
  CMessageInfo assigned(CCString("x"));
  assigned = m;
  // Going through a reference makes the next line a self-assignment, which must keep both the body
  // and the version.
  const CMessageInfo& alias = assigned;
  assigned = alias;
  EXPECT_STREQ("job done", assigned);
  EXPECT_EQ(-3, assigned.GetMessageVersion());

  // Null data gives an empty body whatever the size says.
  EXPECT_EQ(CBR_SUCCESS, m.SetInfo(9, nullptr, 3));
  // The earlier "job done" must be gone, while the version is still taken from the call.
  EXPECT_STREQ("", m);
  EXPECT_EQ(9, m.version);
  const unsigned char one = 0x0F;
  const CMessageInfo plain(&one, 1);
  EXPECT_STREQ("0F", plain);
  EXPECT_EQ(0, plain.version);
}

}  // namespace
