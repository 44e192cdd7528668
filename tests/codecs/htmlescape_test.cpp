// tests/codecs/htmlescape_test.cpp
#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

#include <gtest/gtest.h>

#include "support/sweep.h"

namespace {

TEST(HTMLize, EscapesTheFourCharactersAndRestores) {
  struct Row { const char* text; const char* html; };
  const Row rows[] = {
      {"<a href=\"x\">&", "&lt;a href=&quot;x&quot;&gt;&amp;"},
      {"it's", "it's"},  // the single quote stays
      {"&amp;", "&amp;amp;"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    CCString s(r.text);
    EXPECT_EQ(1, HTMLizeCCString(s));
    EXPECT_STREQ(r.html, s);
    EXPECT_EQ(1, DeHTMLizeCCString(s));
    EXPECT_STREQ(r.text, s);
    EXPECT_EQ(strlen(r.text), s.Length());
  }
}

TEST(DeHTMLize, UnknownEntitiesAndStrayAmpersands) {
  struct Row { const char* html; const char* text; };
  const Row rows[] = {
      {"&nbsp;x", "x"},                 // an unknown entity is dropped with its ";"
      {"&#39;", ""},                    // numeric entities too
      {"&LT;&lt", "&lt"},               // names compare exactly; the unterminated "&lt" stays
      {"Tom & Jerry", "Tom & Jerry"},   // no ";" after the "&": kept as it stands
      {"a&lt;b & c", "a<b & c"},
      {"&lt;&", "<&"},
      {"x & y; z", "x  z"},             // "& y" is taken for an entity name
      {"&;", ""},
      {"&quot&quot;", ""},              // the name runs to the first ";"
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.html);
    CCString s(r.html);
    EXPECT_EQ(1, DeHTMLizeCCString(s));
    EXPECT_STREQ(r.text, s);
    EXPECT_EQ(strlen(r.text), s.Length());
  }
  CCString empty;
  EXPECT_EQ(1, DeHTMLizeCCString(empty));
  EXPECT_EQ(1, HTMLizeCCString(empty));
  EXPECT_STREQ("", empty);
}

TEST(HTMLize, AllocationFailureLeavesTheTextAlone) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    CCString text("a<b");
    if (s.failed()) return;  // the string itself could not be made
    const int rc = HTMLizeCCString(text);
    if (rc == 1) s.Expect(strcmp(text, "a&lt;b") == 0, "escaped");
    else s.Expect(rc == 0 && strcmp(text, "a<b") == 0, "unchanged on failure");
  });
}

}  // namespace
