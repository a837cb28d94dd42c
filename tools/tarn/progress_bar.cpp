// The progress bar of `tarn convert`.

#include "tools/tarn/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace {

int terminal_width() {
  winsize ws{};
  if (::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20) return ws.ws_col;
  return 80;
}

std::string clock_text(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

bool progress_bar_wanted() { return ::isatty(2) == 1; }

void progress_bar_draw(ProgressBar* bar, size_t done, size_t total, int64_t words, int64_t bytes_done,
                       int64_t bytes_total, double seconds) {
  char figures[160];
  const double rate = seconds > 0 ? static_cast<double>(words) / seconds : 0.0;
  std::string left = "--:--";
  if (bytes_done > 0 && bytes_total >= bytes_done) {
    left = clock_text(seconds * static_cast<double>(bytes_total - bytes_done) / static_cast<double>(bytes_done));
  }
  std::snprintf(figures, sizeof figures, " %zu/%zu files, %.0f words/s, %s left", done, total, rate, left.c_str());
  const std::string tail = figures;
  int cells = terminal_width() - 3 - static_cast<int>(tail.size());
  if (cells > 40) cells = 40;
  std::string line = "\r";
  if (cells >= 5) {
    const int full = total == 0 ? cells : static_cast<int>(static_cast<double>(cells) * done / total);
    line += "[" + std::string(full, '#') + std::string(cells - full, '.') + "]";
  }
  line += tail + "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  bar->shown = true;
}

void progress_bar_clear(ProgressBar* bar) {
  if (!bar->shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  bar->shown = false;
}
