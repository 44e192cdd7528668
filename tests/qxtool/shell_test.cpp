// tests/qxtool/shell_test.cpp — the generated bash completion and man page
// against the binary's own command list.
#include <gtest/gtest.h>

#include <sstream>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::RunProcess;

// Cuts the text at each separator and drops empty pieces, so "a\n\nb\n" gives just "a" and "b",
// and an empty text gives an empty list.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, sep);)
    if (!item.empty()) out.push_back(item);
  return out;
}

// Each line of --list-commands: name, its words, its options.
std::vector<std::vector<std::string>> CommandList() {
  const auto res = RunProcess({QXTOOL_PATH, "--list-commands"});
  EXPECT_EQ(0, res.exit_code) << res.err;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(res.out, '\n')) {
    // Split is not used here because an empty column must keep its place: in "name\t\t--opt" the
    // option belongs at index 2, and Split would move it to 1.
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    // getline gives no piece after a final tab, so short rows are filled up; callers may then read
    // row[1] and row[2] unchecked.
    fields.resize(3);
    rows.push_back(fields);
  }
  return rows;
}

// What the completion offers for the words typed so far (the last is the
// word being completed).
std::vector<std::string> Complete(const std::vector<std::string>& typed) {
  // Builds the array that bash hands to a completion function. Quoting each word keeps an empty
  // one as '', which is how a word not yet begun looks; a word must not contain a single quote
  // itself.
  std::string words = "qxtool";
  for (const std::string& w : typed) words += " '" + w + "'";
  // "qxtool" is word 0, so the number of typed words is the index of the last: {"ini", ""} gives
  // COMP_WORDS=(qxtool 'ini' '') and COMP_CWORD=2.
  const std::string script = "source '" QXTOOL_COMPLETION "'; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                             std::to_string(typed.size()) + "; _qxtool; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const auto res = RunProcess({"/bin/bash", "--norc", "-c", script});
  EXPECT_EQ(0, res.exit_code) << res.err;
  // With no offers printf still prints one empty line, which Split drops, so the result is an
  // empty list.
  return Split(res.out, '\n');
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(QxtoolCompletion, OffersEveryCommandAndItsWords) {
  const auto rows = CommandList();
  // Guards against an empty list, for which the loop below would check nothing.
  ASSERT_GE(rows.size(), 7u);
  // An empty word matches every command, so each name in the list must be among the offers.
  const auto first = Complete({""});
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0]);
    EXPECT_TRUE(Has(first, row[0]));
    const auto second = Complete({row[0], ""});
    for (const std::string& w : Split(row[1], ' ')) EXPECT_TRUE(Has(second, w)) << w;
    const auto options = Complete({row[0], "--"});
    EXPECT_TRUE(Has(options, "--help"));
    for (const std::string& o : Split(row[2], ' ')) EXPECT_TRUE(Has(options, o)) << o;
  }
  EXPECT_TRUE(Has(Complete({"--v"}), "--version"));
  // Compares the whole list in order, so a new command that begins with "i" has to be added here.
  EXPECT_EQ((std::vector<std::string>{"image", "ini"}), Complete({"i"}));
}

TEST(QxtoolCompletion, KnowsTheWordsOfTheUsages) {
  const auto ini = Complete({"ini", ""});
  for (const char* w : {"get", "set", "delete", "sections", "keys"}) EXPECT_TRUE(Has(ini, w)) << w;
  // A typed beginning must narrow the offers: "ch" leaves "check" but neither "make" nor "reveal".
  EXPECT_EQ((std::vector<std::string>{"check"}), Complete({"cypher", "ch"}));
  EXPECT_EQ((std::vector<std::string>{"--wait"}), Complete({"lock", "--w"}));
}

#ifdef QXTOOL_MANPAGE
TEST(QxtoolManPage, DescribesEveryCommand) {
  const std::string page = qx::test::ReadFile(QXTOOL_MANPAGE);
  // Prints only the first 200 characters on failure, as the whole page would bury the message.
  EXPECT_NE(std::string::npos, page.find(".TH QXTOOL \"1\"")) << page.substr(0, 200);
  EXPECT_NE(std::string::npos, page.find("4.2.2406"));
  for (const auto& row : CommandList()) {
    // The line end after the name makes the heading match exactly, so a longer name cannot stand
    // in for a shorter one.
    EXPECT_NE(std::string::npos, page.find(".SS " + row[0] + "\n")) << row[0];
    EXPECT_NE(std::string::npos, page.find("Usage: qxtool " + row[0])) << row[0];
  }
}
#endif

}  // namespace
