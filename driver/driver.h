// The command-line driver: checks the command line, identifies the file,
// says what it found and, for a convertible file, has the conversion run
// build the new dictionary and put it in the place of the old one.
//
// Everything it says goes to standard output, one line per message; nothing
// goes to standard error. It is the only place (with the conversion runs)
// where a failure becomes a message and an exit status.
#pragma once

// Exit statuses of the driver.
enum : int {
  EXIT_DONE = 0,            // converted, or nothing to convert
  EXIT_USAGE = 1,           // not exactly one argument
  EXIT_CANT_OPEN = 2,       // the file cannot be opened for reading
  EXIT_NOT_DICTIONARY = 3,  // the header matches no revision
  EXIT_NO_TEMPORARY = 4,    // no temporary name beside the file names another file
  EXIT_SOURCE_REFUSED = -1, // a run cannot open its source as its revision (255)
};

// Runs the tool for the command line `argv[0..argc)`; returns the exit status.
int driver_main(int argc, char** argv);
