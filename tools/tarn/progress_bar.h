// A one-line progress bar on standard error, for a terminal only: redrawn
// in place, cleared before anything else is printed and at the end.
#pragma once

#include <cstdint>
#include <string>

struct ProgressBar {
  bool shown = false;  // a bar is on the screen
};

// Whether standard error is a terminal (the bar is drawn only then).
bool progress_bar_wanted();

// Draws "[#####.....] 12/200 files, 53000 words/s, 0:12 left" (the time
// left from the bytes still to do at the pace so far), as wide as the
// terminal allows.
void progress_bar_draw(ProgressBar* bar, size_t done, size_t total, int64_t words, int64_t bytes_done,
                       int64_t bytes_total, double seconds);

// Takes the bar off the screen (before a line is printed, and at the end).
void progress_bar_clear(ProgressBar* bar);
