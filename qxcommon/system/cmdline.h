// qxcommon/system/cmdline.h — a command line split into program words.
//
// Words are split once, by the POSIX shell's quoting rules, and nothing else
// of the shell applies: no variables, globbing, redirection, pipes, command
// separators or comments. So a command line names exactly one program and its
// arguments, whatever characters the arguments hold.
//
//   blank        space, tab or newline: ends a word; runs of blanks are one
//   '...'        everything up to the next ' is literal (no escape inside)
//   "..."        literal, except that \ before $ ` " \ keeps only that
//                character, \ before a newline removes both, and any other
//                \ stays as it is
//   \c           outside quotes: the character c itself; \ before a newline
//                removes both; a \ that ends the text stays a backslash
//   quotes       make a word even when empty ('' is an empty argument) and
//                join with what touches them (a'b c'd is the word "ab cd")
//
// Invalid input:
//   - a quote that is never closed: kUnterminatedQuote, nothing allocated
//   - no word at all (empty text, only blanks): kNoWords
//   - more words than an int counts: kNoMemory
#pragma once

#include <stddef.h>

namespace qx {

enum class SplitResult {
  kOk,
  kNull,               // no text
  kNoWords,            // nothing but blanks
  kUnterminatedQuote,  // a ' or " left open
  kNoMemory,           // the word block could not be allocated
};

/// Splits `text` into words. On kOk `*argv` is one block from qx::Malloc
/// holding `*argc` word pointers, a null pointer and the words' texts;
/// release it with qx::Free. On any other result `*argv` is null and `*argc`
/// 0. Safe on any thread.
[[nodiscard]] SplitResult SplitCommandLine(const char* text, char*** argv, int* argc) noexcept;

}  // namespace qx
