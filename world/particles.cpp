/*
 * Moves the roost particles and shows each through a billboard of its own. Particles sit on one of
 * two linked lists, free or live, joined by next: particle_spawn takes from the free one, and
 * particle_update advances the live ones by a tick and gives back those that land. particles_bind
 * must run once the billboard list is set up, and particles_reset must build the free list before
 * anything can spawn.
 */
#include "world/particles.h"

#include <algorithm>

#include "base/util/constants.h"
#include "world/terrain.h"

ParticlePool g_particles;

namespace {

Billboard* billboard_of(const Particle* p) {
  // Looked up by index at each use, since the list's memory may move as it grows.
  if (p->billboard < 0 || p->billboard >= g_billboards.count) return nullptr;
  return static_cast<Billboard*>(g_billboards.items) + p->billboard;
}

uint8_t faded(uint8_t value, int8_t step) {
  // The sum is an int, so 250 + 10 is clamped to 255 instead of wrapping to 4.
  return static_cast<uint8_t>(std::clamp(value + step, 0, 255));
}

}  // namespace

void particles_bind() {
  for (Particle& p : g_particles.particles) p.billboard = billboard_add(0, 0, 0, 1, 1, nullptr);
}

void particles_reset() {
  g_particles.live = nullptr;
  for (int i = 0; i < PARTICLE_POOL; i++) {
    Particle* p = &g_particles.particles[i];
    if (Billboard* b = billboard_of(p)) b->texture = 0;
    p->next = i + 1 < PARTICLE_POOL ? p + 1 : nullptr;
  }
  g_particles.free = &g_particles.particles[0];
}

int particle_spawn(const float* position, const float* velocity, const RoostType* type) {
  Particle* p = g_particles.free;
  if (!p) return 0;
  g_particles.free = p->next;
  // Only the pointer is kept, so the type must outlive the particle.
  p->type = type;
  for (int k = 0; k < 3; k++) {
    p->position[k] = position[k];
    p->velocity[k] = velocity[k];
  }
  if (Billboard* b = billboard_of(p)) {
    b->height = type->size;
    b->texture = type->texture;
    b->x = p->position[0];
    b->y = p->position[1];
    b->z = p->position[2];
    b->r = type->r;
    b->g = type->g;
    b->b = type->b;
    b->a = type->a;
  }
  p->next = g_particles.live;
  g_particles.live = p;
  return 1;
}

void particle_update() {
  const float dt = TICK_SECONDS;
  // link is the pointer that leads to p, so unlinking the first particle needs no special case.
  Particle** link = &g_particles.live;
  while (Particle* p = *link) {
    const RoostType* t = p->type;
    // Above 1 the drag would flip the velocity and grow it without bound.
    float drag = std::clamp(dt * t->drag, 0.0f, 1.0f);
    for (int k = 0; k < 3; k++) {
      p->position[k] += p->velocity[k] * dt;
      p->velocity[k] -= p->velocity[k] * drag;
    }
    p->velocity[1] -= dt * GRAVITY;
    Billboard* b = billboard_of(p);
    if (b) {
      b->x = p->position[0];
      b->y = p->position[1];
      b->z = p->position[2];
      b->height += dt * t->grow;
      b->r = faded(b->r, t->fade_r);
      b->g = faded(b->g, t->fade_g);
      b->b = faded(b->b, t->fade_b);
      b->a = faded(b->a, t->fade_a);
    }
    // Only a falling particle lands, so one thrown up from below the
    // ground lives until it comes down.
    if (p->velocity[1] < 0 &&
        p->position[1] < terrain_height(g_terrain, p->position[0], p->position[2])) {
      if (b) b->texture = 0;
      *link = p->next;
      p->next = g_particles.free;
      g_particles.free = p;
      // link stays put, as it already leads to the next particle.
      continue;
    }
    link = &p->next;
  }
}
