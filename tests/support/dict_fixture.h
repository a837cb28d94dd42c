// A GoogleTest fixture for tests of the dictionary engine: every module's
// state reset, language 1 selected, no fault armed, a private directory.
#pragma once

#include <gtest/gtest.h>

#include "storage/block_cache.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"
#include "dictionary/dict.h"
#include "dictionary/insert.h"
#include "language/language.h"
#include "support/rev5_fixture.h"
#include "support/test_files.h"

class DictFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    block_file_fault_disarm();
    dict_insert_limit_blocks(MAX_BLOCK);
    test_language_load(0);
    test_language_select(1);
  }
  void TearDown() override {
    block_file_fault_disarm();
    dict_insert_limit_blocks(MAX_BLOCK);
    for (CustomDictionary* d : open_) dict_close(d);
    test_language_load(0);
  }

  // Opens and remembers the handle, so that TearDown closes it; a refusal's
  // code is kept in open_error_.
  CustomDictionary* open(const std::string& name, uint16_t flags) {
    CustomDictionary* d = dict_open(dir_.file(name).c_str(), flags, test_language(), &open_error_);
    if (d != nullptr) open_.push_back(d);
    return d;
  }

  // Closes a handle opened with open().
  int close(CustomDictionary* d) {
    std::erase(open_, d);
    return dict_close(d);
  }

  std::string path(const std::string& name) const { return dir_.file(name); }

  TempDir dir_;
  std::vector<CustomDictionary*> open_;
  int16_t open_error_ = 0;
};
