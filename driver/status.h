// The tool's exit statuses, as a parent process sees them (low 8 bits).
#pragma once

enum : int {
  EXIT_DONE = 0,             // converted, or nothing to convert
  EXIT_USAGE = 1,            // not exactly one argument
  EXIT_CANT_OPEN = 2,        // the file cannot be opened for reading
  EXIT_NOT_DICTIONARY = 3,   // the header matches no revision
  EXIT_CANT_CREATE = 4,      // no temporary name, or the new dictionary cannot be created
  EXIT_READ_FAILED = 5,      // the source could not be read to its end
  EXIT_WRITE_FAILED = 6,     // the new dictionary could not be written or failed its check
  EXIT_TOO_LARGE = 7,        // the new dictionary would exceed the format's limits
  EXIT_NOT_REPLACED = 8,     // the source could not be, or may not be, replaced
  EXIT_IN_USE = 9,           // another program held the file's lock for the whole wait
  EXIT_SOURCE_REFUSED = -1,  // the source cannot be opened as its revision (seen as 255)
};
