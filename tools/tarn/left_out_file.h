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
// The files are written by the process that runs `tarn convert`, never by
// the conversions' workers (which, as root, take the rights of each
// dictionary's owner): so they belong to whoever ran the command, private
// to them (files 0600, the directories made for them 0700). DIR itself is
// resolved once, as given; below it every directory is made and opened
// through the descriptor of the one above, never following a link, and the
// file is created exclusively without following one. A link planted
// anywhere below DIR, on the way or under the file's own name, makes that
// file fail rather than be followed.
//
// One line per word, in the order the conversion met them: the word in
// UTF-8 (the escapes of text.h for bytes without a code point), a tab, and
// the reason.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "library/convert.h"

struct LeftOutWord {
  std::string word;  // UTF-8, with the escapes of text.h
  tarn::LeftOutReason reason;
};

// The reason as the files and the report write it: tarn::left_out_text.

// DIR, opened when the first file is to be written in it.
struct LeftOutDir {
  std::string path;  // as given
  int fd = -1;       // -1 until opened
};

// A left-out file written, until the conversion it belongs to has ended.
struct LeftOutFile {
  std::string path;   // as shown: DIR/.../NAME.left-out[.N].txt
  int directory = -1; // the directory that holds it
  std::string name;   // its name there
  dev_t device = 0;   // its inode, so that only this file is ever removed
  ino_t inode = 0;
};

// Writes `words` to a new file for the dictionary `dictionary` (a path as
// given or found; `cwd` is the directory a relative one is taken from): DIR
// (made, with the directories above it, where missing) and the directories
// below it made where missing, the file created under the first free name,
// written and forced to stable storage with its directory, since the
// dictionary is replaced only after this has returned. On success `*file`
// holds the file (its directory kept open) and true is returned; false with
// `*error` ("NAME: what is wrong") when the file cannot be made or written
// (a file made is then removed again; directories made stay).
bool left_out_write(LeftOutDir* dir, const std::string& cwd, const std::string& dictionary,
                    const std::vector<LeftOutWord>& words, LeftOutFile* file, std::string* error);

// Ends the record of `file`; with `remove`, removes the file too (while its
// name still leads to the file written).
void left_out_close(LeftOutFile* file, bool remove);

// Closes DIR.
void left_out_dir_close(LeftOutDir* dir);
