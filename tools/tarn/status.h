// The exit statuses of every tarn command, one table for all of them (the
// man page's EXIT STATUS gives the same rows). With several files the
// highest status met wins, unless a command says otherwise.
#pragma once

enum : int {
  TARN_OK = 0,
  TARN_DAMAGED = 1,     // a file breaks a rule of its format, or cannot be read to its end;
                        // convert: a file's conversion failed
  TARN_USAGE = 2,       // the command line is wrong
  TARN_UNREADABLE = 3,  // no such file, no regular file, not a custom dictionary, or one tarn cannot
                        // read; or the rules of ownership of a root run refuse it
  TARN_OUTPUT = 4,      // the output cannot be written
  TARN_LEFT_OUT = 5,    // words a user would lose were left out (create, add, merge, export; not
                        // mere exact duplicates), or --strict refused them
  TARN_NOT_FOUND = 6,   // words asked for are not there (remove of a word the dictionary lacks;
                        // lookup of a word the dictionary does not accept)
  TARN_IN_USE = 7,      // another program held the dictionary's lock past --wait; the file unchanged
  TARN_NO_MEMORY = 8,   // out of memory
  TARN_SIGNAL = 128,    // 128 + N: killed by signal N (what was being built is removed)
};
