// Roost particles: a fixed pool of PARTICLE_POOL particles, each bound for
// the loaded track's lifetime to one of the first billboards, which the
// scene draws among the track's own. A free particle's billboard is
// hidden. No allocation after the pool is bound: spawning and removal are
// list operations.
#pragma once

#include "world/objects.h"

struct RoostType;

struct Particle {
  float position[3];
  float velocity[3];  // feet per second
  int billboard;      // index into g_billboards, fixed when bound
  const RoostType* type;  // its emitter: size growth, drag and fades
  Particle* next;     // in the live or the free list
};

// Both lists are singly linked stacks through next.
struct ParticlePool {
  Particle particles[PARTICLE_POOL];
  Particle* live;
  Particle* free;
};

extern ParticlePool g_particles;

// Adds the pool's billboards (hidden, height 1) and binds particle i to
// the i-th one added; the track loader runs it right after the gates.
void particles_bind();
// Frees every particle, in index order, with its billboard hidden.
void particles_reset();
// Takes a free particle for an emitter; 0 when the pool is exhausted.
int particle_spawn(const float* position, const float* velocity, const RoostType* type);
// Moves every live particle one tick; one that falls below the ground is
// freed.
void particle_update();
