#include "bike/shape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/util/core.h"
#include "platform/log.h"

namespace {

GrowArray g_shape_cache = {nullptr, 0, 0, 0};

size_t shape_block_size(int count, size_t name_length) {
  return sizeof(Shape) + (size_t)count * sizeof(ShapeSphere) + name_length + 1;
}

// Points the record at the spheres and the name that follow it.
void shape_link(Shape* shape, int count) {
  shape->spheres = (ShapeSphere*)(shape + 1);
  shape->name = (char*)(shape->spheres + count);
}

// A contact built from a value that is not finite, or from a negative
// radius or constant, would hand the physics NaN or a spring that pushes
// the wrong way.
bool shape_sphere_sound(const ShapeSphere& sphere) {
  const float* values = sphere.centre;
  for (int i = 0; i < 7; i++)
    if (!std::isfinite(values[i])) return false;
  return sphere.radius >= 0 && sphere.friction >= 0 && sphere.stiffness >= 0 && sphere.damping >= 0;
}

// How far from its body a sphere may reach, centre and radius together.
// Farther ones make the physics abort, file an object in every statue
// cell, or make one sphere visit billions of ground cells.
constexpr float SHAPE_REACH_MOST = 100;

int shape_read_sphere(DataStream* stream, ShapeSphere* sphere) {
  for (float& coordinate : sphere->centre)
    if (stream_scanf(stream, "%f", &coordinate) != 1) return 0;
  if (stream_scanf(stream, "%f %f %f %f", &sphere->radius, &sphere->friction, &sphere->stiffness,
                   &sphere->damping) != 4)
    return 0;
  return shape_sphere_sound(*sphere);
}

Shape* shape_read(const char* name) {
  DataStream* stream = data_open(name, "rb");
  if (!stream) return nullptr;
  int count = 0;
  if (stream_scanf(stream, "%d", &count) != 1 || count < 0 || count > SHAPE_MAX_SPHERES) {
    data_close(stream);
    return nullptr;
  }
  size_t name_length = strlen(name);
  Shape* shape = (Shape*)mem_alloc_or_die(shape_block_size(count, name_length));
  shape_link(shape, count);
  memcpy(shape->name, name, name_length + 1);
  shape->count = count;
  shape->source = nullptr;
  shape->radius = 0.0f;
  for (int i = 0; i < count; i++) {
    ShapeSphere* sphere = &shape->spheres[i];
    if (!shape_read_sphere(stream, sphere)) {
      free(shape);
      data_close(stream);
      return nullptr;
    }
    const float* c = sphere->centre;
    float reach = sqrtf(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) + sphere->radius;
    if (!(reach <= SHAPE_REACH_MOST)) {
      orba_log("Shape '%s' has a sphere beyond %g ft of its body: no collision\n", name,
               SHAPE_REACH_MOST);
      free(shape);
      data_close(stream);
      return nullptr;
    }
    if (reach > shape->radius) shape->radius = reach;
  }
  data_close(stream);
  return shape;
}

}  // namespace

Shape* shape_load(const char* name) {
  Shape** cached = (Shape**)g_shape_cache.items;
  for (int i = 0; i < g_shape_cache.count; i++)
    if (strcmp(cached[i]->name, name) == 0) return cached[i];
  Shape* shape = shape_read(name);
  if (!shape) return nullptr;
  // A cache that cannot grow leaves the shape valid but uncached.
  if (!g_shape_cache.items) grow_array_init(&g_shape_cache, sizeof(Shape*));
  grow_array_push(&g_shape_cache, &shape);
  return shape;
}

Shape* shape_instance(const char* name) {
  Shape* cached = shape_load(name);
  if (!cached) return nullptr;
  size_t size = shape_block_size(cached->count, strlen(cached->name));
  Shape* shape = (Shape*)mem_alloc_or_die(size);
  memcpy(shape, cached, size);
  shape_link(shape, cached->count);
  shape->source = cached;
  return shape;
}

const char* shape_name(const Shape* shape) { return shape->name; }

float shape_radius(const Shape* shape) { return shape->radius; }

void shape_reset_for_test() {
  Shape** cached = (Shape**)g_shape_cache.items;
  for (int i = 0; i < g_shape_cache.count; i++) free(cached[i]);
  grow_array_free(&g_shape_cache);
}
