// Conversion runs. Not built yet: every convertible file is refused and left
// as it is.

#include "driver/convert.h"

#include "driver/messages.h"

int convert_and_replace(const Detection&, const std::string&, const std::string&) {
  say("conversion is not available in this build; the file is unchanged");
  return 4;
}
