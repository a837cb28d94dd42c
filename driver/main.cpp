// tarnconv: converts a custom dictionary to revision 5 in place.
#include "driver/driver.h"

int main(int argc, char** argv) { return driver_main(argc, argv); }
