// The sample models of the default data package load as the game would
// load them: through "@" names, with their level-of-detail variants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/model.h"
#include "support/data_package.h"

namespace {

class ModelDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no case goes on without the
    // package; TearDown still runs.
    ASSERT_TRUE(test_use_data_package());
  }
  void TearDown() override {
    // Models, index and folder lookup are global state, so all are reset before the next case.
    model_reset_for_test();
    data_index_reset_for_test();
    data_folders_reset_for_test();
    unsetenv("QZ_HOME");
  }
};

TEST_F(ModelDataTest, BallWithVariants) {
  Model* model = model_load("@models/sample.wm");
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->next, nullptr);
  EXPECT_EQ(model->reflective, 1);
  EXPECT_EQ(model->next->material, MODEL_MATERIAL_REFLECTIVE);
  // Thresholds must rise along the chain while triangle counts strictly fall, each variant being
  // compared with the one before it.
  float thresholds[2] = {16, 64};
  int triangles = model->triangle_count;
  const Model* variant = model->next_lod;
  for (float threshold : thresholds) {
    ASSERT_NE(variant, nullptr);
    EXPECT_FLOAT_EQ(variant->lod_threshold, threshold);
    EXPECT_LT(variant->triangle_count, triangles);
    triangles = variant->triangle_count;
    variant = variant->next_lod;
  }
  // Nothing may follow the variant for 64.
  EXPECT_EQ(variant, nullptr);
}

TEST_F(ModelDataTest, SkinnedTube) {
  Model* model = model_load("@models/skinned.wm");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->bone_count, 9);
  EXPECT_EQ(model->next, nullptr);
  for (int i = 0; i < model->vertex_count; i++) {
    float sum = 0;
    // Weights lie in rows of nine, one per bone, so vertex i starts at 9 * i. Each row must sum to
    // 1 for the skinned position to be a true average.
    for (int k = 0; k < 9; k++) sum += model->weights[9 * i + k];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
  }
}

}  // namespace
