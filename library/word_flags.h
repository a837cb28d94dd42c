// The WordFlags bits as the tools read them: the engine's own constants
// (words/classify.h), under names of the facade.
#pragma once

#include <cstdint>

#include "words/classify.h"

namespace tarn {

inline constexpr uint16_t FLAGS_CASE = WF_CASE;        // the two case bits
inline constexpr uint16_t FLAGS_CAPITAL = WF_CAPITAL;  // case: a capital first letter
inline constexpr uint16_t FLAGS_UPPER = WF_UPPER;      // case: capitals and no small letter
inline constexpr uint16_t FLAGS_PERIOD = WF_PERIOD;    // ends in a period, left out of the word
inline constexpr uint16_t FLAGS_ABBREV = WF_ABBREV;    // characters each followed by a period
inline constexpr uint16_t FLAGS_LITERAL = WF_LITERAL;  // stored as it came in

}  // namespace tarn
