// The reallocation helper and the error shim.
#include <gtest/gtest.h>

#include <cstring>

#include "qerr.h"

namespace {

// Drives qrealloc through a block's life, from allocation on a null pointer to release at size 0,
// and then checks that error text is formatted into one shared buffer and cut to fit.
TEST(QRealloc, GrowsShrinksAndFrees) {
  auto* block = static_cast<unsigned char*>(qrealloc(nullptr, 100));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i) block[i] = static_cast<unsigned char>(i);

  block = static_cast<unsigned char*>(qrealloc(block, 40));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(block[i], i);

  block = static_cast<unsigned char*>(qrealloc(block, 4000));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(block[i], i);  // the smaller size is what is kept

  EXPECT_EQ(qrealloc(block, 0), nullptr);
}

TEST(QRealloc, AZeroSizedBlockIsReplacedByANewOne) {
  // The result is left unchecked, because only its use as input to the next call matters.
  void* empty = qrealloc(nullptr, 0);
  void* fresh = qrealloc(empty, 16);
  ASSERT_NE(fresh, nullptr);
  std::memset(fresh, 0xAB, 16);
  qfree(fresh);
}

TEST(ErrorShim, ReportsFormatIntoTheSharedBufferBounded) {
  // The whole text would be 5009 characters, so the length check below shows the buffer filled up
  // to the terminator.
  std::string big(5000, 'x');
  qErrReportf(kQErrLevel, "gameq\\qError\\test", 1, "value %d %s", 12, big.c_str());
  EXPECT_EQ(std::strncmp(qErrBuffer, "value 12 xxx", 12), 0);
  EXPECT_EQ(std::strlen(qErrBuffer), static_cast<size_t>(kQErrBufferSize - 1));
  qErrReport(kQErrLevel);
  EXPECT_EQ(qErrInit(nullptr, 3, "trov3"), 0);
}

}  // namespace
