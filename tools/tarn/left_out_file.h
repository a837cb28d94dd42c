// The files `tarn convert --left-out DIR` writes: per dictionary, the words
// its conversion left out, so that none of a user's words is ever gone
// without a trace.
//
// A dictionary's file lies in DIR at the dictionary's own absolute path (the
// path as found, made absolute and with "." and ".." taken out, links not
// followed), with ".left-out.txt" appended: /home/ann/USER.LEX gives
// DIR/home/ann/USER.LEX.left-out.txt. Two dictionaries of the same name in
// different folders therefore never meet. A file already there is never
// touched: the first free name of ".left-out.1.txt", ".left-out.2.txt", ...
// is taken instead, each created exclusively.
//
// One line per word, in the order the conversion met them: the word in
// UTF-8 (the escapes of text.h for bytes without a code point), a tab, and
// the reason.
#pragma once

#include <string>

#include "driver/convert.h"

// The reason as the files and the report write it.
const char* left_out_reason_text(LeftOutReason reason);

// DIR/<absolute path of `dictionary`>.left-out.txt, before any number is
// added. `cwd` is the directory a relative path is taken from.
std::string left_out_name(const std::string& dir, const std::string& cwd, const std::string& dictionary);

struct LeftOutFile {
  std::string path;  // the name taken; empty until opened
  int fd = -1;
};

// Creates the directories up to the file and the file itself under the
// first free name for `name` (as left_out_name gives it). False with
// `*error` set when that is not possible.
bool left_out_open(LeftOutFile* file, const std::string& name, std::string* error);

// Appends one line for `word` (UTF-8) and its reason, written through at
// once, so that whatever happens to the process afterwards, the line is in
// the file. False with `*error` set on failure.
bool left_out_write(LeftOutFile* file, const std::string& word, LeftOutReason reason, std::string* error);

// Closes the file; with `remove`, removes it too.
void left_out_close(LeftOutFile* file, bool remove);
