// The particle pool: binding, the free and live lists, one tick of motion
// and landing.
#include <gtest/gtest.h>

#include <vector>

#include "track_fixture.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/terrain.h"

namespace {

// Points into the list itself, so a test sees what later ticks write there.
Billboard* board(int i) { return static_cast<Billboard*>(g_billboards.items) + i; }

// Binding appends the pool's billboards to the list, so the track's own keeps index 0 and particle
// i gets 1 + i. The reset then puts the particles on the free list, from which spawning takes
// them.
class Particles : public testing::Test {
 protected:
  void SetUp() override {
    objects_create();
    billboard_add(5, 0, 5, 3, 1, nullptr);  // a track billboard ahead of the pool
    particles_bind();
    particles_reset();
    type_ = RoostType{};
    type_.kind = 1;
    type_.texture = 7;
    type_.size = 0.5f;
    type_.grow = 2.0f;
    type_.drag = 4.0f;
    type_.r = 250, type_.g = 3, type_.b = 100, type_.a = 200;
    // Red and green are chosen to run past both ends of a byte in one tick, 250 + 10 and 3 - 5,
    // while blue and alpha stay inside.
    type_.fade_r = 10, type_.fade_g = -5, type_.fade_b = 1, type_.fade_a = -2;
  }
  void TearDown() override { objects_free(); }

  // The start in x and z and the sideways speed are fixed; tests vary only what decides landing.
  // The result is false when the pool is empty.
  int spawn(float y, float vy) {
    const float p[3] = {10, y, 20}, v[3] = {1, vy, -2};
    return particle_spawn(p, v, &type_);
  }
  static int live_count() {
    int n = 0;
    for (Particle* p = g_particles.live; p; p = p->next) n++;
    return n;
  }

  TestGround ground_{0.0f, 0.0f};  // flat at 0
  RoostType type_;
};

// The walk proves that the free list holds each particle once and in order; the bound on i stops
// it if the links ever form a loop.
TEST_F(Particles, BindAfterTheTrackBillboardsAndResetInIndexOrder) {
  ASSERT_EQ(g_billboards.count, 1 + PARTICLE_POOL);
  int i = 0;
  for (Particle* p = g_particles.free; p; p = p->next, i++) {
    ASSERT_LT(i, PARTICLE_POOL);
    EXPECT_EQ(p, &g_particles.particles[i]);
    EXPECT_EQ(p->billboard, 1 + i);
    EXPECT_EQ(board(p->billboard)->texture, 0);
    EXPECT_EQ(board(p->billboard)->height, 1.0f);
    EXPECT_EQ(board(p->billboard)->width_factor, 1.0f);
  }
  EXPECT_EQ(i, PARTICLE_POOL);
  EXPECT_EQ(g_particles.live, nullptr);
  // A reset after spawning hides the billboards again.
  ASSERT_TRUE(spawn(3, 0));
  // Spawning took the head of the free list, particle 0, whose billboard is 1. A texture of 0 is
  // what hides it again.
  EXPECT_EQ(board(1)->texture, 7);
  particles_reset();
  EXPECT_EQ(board(1)->texture, 0);
  EXPECT_EQ(g_particles.live, nullptr);
  EXPECT_EQ(g_particles.free, &g_particles.particles[0]);
}

TEST_F(Particles, OneTickMovesDragsFallsGrowsAndFades) {
  ASSERT_TRUE(spawn(3, 6));
  Particle* p = g_particles.live;
  const Billboard& b = *board(p->billboard);
  EXPECT_EQ(b.height, 0.5f);
  EXPECT_EQ(b.r, 250);
  particle_update();
  // The factor k is 1 - 4 / 128 = 0.96875. The position moves by the velocity from before the
  // tick, and gravity is added after the drag: 6 * 0.96875 - 0.25 = 5.5625.
  const float dt = 1.0f / 128, k = 1 - dt * 4;
  EXPECT_FLOAT_EQ(p->position[0], 10 + dt);
  EXPECT_FLOAT_EQ(p->position[1], 3 + 6 * dt);
  EXPECT_FLOAT_EQ(p->position[2], 20 - 2 * dt);
  EXPECT_FLOAT_EQ(p->velocity[0], k);
  EXPECT_FLOAT_EQ(p->velocity[1], 6 * k - 32 * dt);
  EXPECT_FLOAT_EQ(p->velocity[2], -2 * k);
  EXPECT_FLOAT_EQ(b.x, p->position[0]);
  EXPECT_FLOAT_EQ(b.y, p->position[1]);
  // Growth is per second and scaled by dt, but the fades below are whole steps per tick.
  EXPECT_FLOAT_EQ(b.height, 0.5f + 2 * dt);
  EXPECT_EQ(b.r, 255);  // clamped
  EXPECT_EQ(b.g, 0);    // clamped
  EXPECT_EQ(b.b, 101);
  EXPECT_EQ(b.a, 198);
}

// Here 1 - drag * dt is about -7811, which would flip the velocity and blow it up, so the factor
// is held at 0. Only the first tick moves the particle sideways, and the vertical speed is just
// the last tick's gravity, -0.25.
TEST_F(Particles, DragBeyondOneTickStopsInsteadOfGrowing) {
  type_.drag = 1e6f;
  ASSERT_TRUE(spawn(50, 0));
  for (int i = 0; i < 10; i++) particle_update();
  Particle* p = g_particles.live;
  EXPECT_EQ(p->velocity[0], 0.0f);
  EXPECT_NEAR(p->velocity[1], -32.0f / 128, 1e-6);
  EXPECT_FLOAT_EQ(p->position[0], 10 + 1.0f / 128);
}

TEST_F(Particles, OnlyAFallingParticleLands) {
  type_.drag = 0;
  ASSERT_TRUE(spawn(-1, 2));  // below the ground, rising: stays
  particle_update();
  EXPECT_EQ(live_count(), 1);
  // The pointer stays good after landing, since a particle only moves between the two lists of a
  // fixed array.
  Particle* p = g_particles.live;
  int ticks = 0;
  // The limit ends the loop if the particle never lands.
  while (g_particles.live && ticks < 1000) {
    particle_update();
    ticks++;
  }
  EXPECT_EQ(g_particles.live, nullptr);
  EXPECT_EQ(g_particles.free, p);
  EXPECT_EQ(board(p->billboard)->texture, 0);
  // Gravity takes 1/4 ft/s a tick: the velocity is 0 after 8 ticks and
  // negative in the 9th, which lands it (the first tick ran above).
  EXPECT_EQ(1 + ticks, 9);
}

TEST_F(Particles, ExhaustedPoolRefusesUntilOneLands) {
  // From 100 ft and at rest these can't reach the ground in the single tick below.
  for (int i = 0; i < PARTICLE_POOL - 1; i++) ASSERT_TRUE(spawn(100, 0));
  // One tick at 1 ft/s drops it 1/128 ft, about 0.008, which is more than its height of 0.001.
  ASSERT_TRUE(spawn(0.001f, -1));  // the last one, about to land
  EXPECT_FALSE(spawn(100, 0));
  EXPECT_EQ(live_count(), PARTICLE_POOL);
  particle_update();  // falling: it lands this tick
  EXPECT_EQ(live_count(), PARTICLE_POOL - 1);
  EXPECT_TRUE(spawn(100, 0));
  EXPECT_FALSE(spawn(100, 0));
}

TEST_F(Particles, InvalidBillboardStillMovesAndLands) {
  ASSERT_TRUE(spawn(0.001f, -1));
  Particle* p = g_particles.live;
  // The index equal to the count is the first invalid one; -1 below tries the other end. Motion
  // and landing must not depend on having a billboard.
  p->billboard = g_billboards.count;  // beyond the list
  particle_update();
  EXPECT_FLOAT_EQ(p->position[0], 10 + 1.0f / 128);
  EXPECT_EQ(g_particles.live, nullptr);
  // The landed particle is back at the head of the free list, so the next spawn takes it with this
  // index.
  p->billboard = -1;
  ASSERT_TRUE(spawn(5, 0));
  particle_update();
  EXPECT_FLOAT_EQ(g_particles.live->position[0], 10 + 1.0f / 128);
}

}  // namespace
