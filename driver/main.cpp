// tarnconv: converts a custom dictionary to revision 5 in place.
#include "driver/driver.h"
#include "driver/temporary_file.h"

int main(int argc, char** argv) {
  // An interrupted or limited run leaves no temporary file of its own.
  temporary_file_catch_signals();
  return driver_main(argc, argv);
}
