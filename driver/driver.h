// Driver layer (driver/): command line, detection, messages, the conversion with its report, the safe replacement.
// Uses every layer below; nothing below it prints or ends the process.
//
// The command-line driver: checks the command line, identifies the file,
// says what it found and, for a convertible file, has the conversion run
// build the new dictionary and put it in the place of the old one.
//
// Everything it says goes to standard output, one line per message; nothing
// goes to standard error. It is the only place (with the conversion runs)
// where a failure becomes a message and an exit status.
#pragma once

#include "driver/status.h"

// Runs the tool for the command line `argv[0..argc)`; returns the exit status.
int driver_main(int argc, char** argv);
