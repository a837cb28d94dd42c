#include "library/shared_engine.h"

namespace tarn {

std::recursive_mutex& shared_engine_lock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace tarn
