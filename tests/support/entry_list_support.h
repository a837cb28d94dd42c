// What the tests of the compact entries of tarn create compare: the forms
// folded away, as they are told, and the entries of a list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/entry_list.h"

struct Told {
  std::string kept;
  int16_t kept_flags;
  int64_t kept_origin;
  std::string dropped;
  int16_t dropped_flags;
  int64_t dropped_origin;
  bool conflict;
  bool operator==(const Told&) const = default;
};

// A DroppedVisitor that appends to the std::vector<Told> it is given.
inline void tell(void* context, const tarn::WordEntry& kept, const tarn::WordEntry& dropped, bool conflict) {
  static_cast<std::vector<Told>*>(context)->push_back(
      Told{kept.stored, kept.flags, kept.origin, dropped.stored, dropped.flags, dropped.origin, conflict});
}

inline std::vector<tarn::WordEntry> listed(const tarn::EntryList& list) {
  std::vector<tarn::WordEntry> out;
  EXPECT_TRUE(list.each([&out](std::string_view stored, int16_t flags, int64_t origin) {
    out.push_back(tarn::WordEntry{std::string(stored), flags, origin});
  }));
  return out;
}

inline void expect_same(const std::vector<tarn::WordEntry>& want, const std::vector<tarn::WordEntry>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); i++) {
    ASSERT_EQ(want[i].stored, got[i].stored) << "entry " << i;
    ASSERT_EQ(want[i].flags, got[i].flags) << "entry " << i;
    ASSERT_EQ(want[i].origin, got[i].origin) << "entry " << i;
  }
}
