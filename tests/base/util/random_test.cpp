/*
 * Compares the mt_* generator with std::mt19937 number by number; its state outlives a test, so
 * every test starts by resetting or seeding it.
 */
#include "base/util/random.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Mt19937, UnseededGivesZero) {
  mt_reset_for_test();
  for (int i = 0; i < 2000; i++) ASSERT_EQ(0u, mt_next()) << i;
}

TEST(Mt19937, MatchesTheReference) {
  const uint32_t seeds[] = {5489u, 0u, 1u, 0xffffffffu, 1234567u};
  for (uint32_t seed : seeds) {
    mt_reset_for_test();
    mt_seed(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 10000; i++) ASSERT_EQ(reference(), mt_next()) << seed << " #" << i;
  }
  mt_seed(5489u);
  EXPECT_EQ(3499211612u, mt_next());
}

TEST(Mt19937, ReseedRestartsTheSequence) {
  mt_seed(42u);
  // The state has 624 words, so 700 draws stop partway through the second batch, a position the
  // new seed must discard.
  for (int i = 0; i < 700; i++) mt_next();  // past one regeneration
  mt_seed(42u);
  std::mt19937 reference(42u);
  for (int i = 0; i < 1300; i++) ASSERT_EQ(reference(), mt_next()) << i;
}

}  // namespace
