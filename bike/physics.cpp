#include "bike/physics.h"

#include <cstdarg>
#include <cstdio>

#include "base/util/constants.h"
#include "platform/log.h"

dWorldID g_world = nullptr;
dJointGroupID g_contact_group = nullptr;

static void log_ode(const char* kind, int number, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  orba_log("ODE %s %d: %s\n", kind, number, text);
}

// ODE ends the program itself after an error or a debug message.
static void on_error(int number, const char* format, va_list args) {
  log_ode("error", number, format, args);
}

static void on_debug(int number, const char* format, va_list args) {
  log_ode("internal error", number, format, args);
}

static void on_message(int number, const char* format, va_list args) {
  log_ode("message", number, format, args);
}

int physics_create() {
  dSetErrorHandler(on_error);
  dSetDebugHandler(on_debug);
  dSetMessageHandler(on_message);
  if (!dInitODE2(0)) {
    orba_log("Can't start the physics library\n");
    return 0;
  }
  g_world = dWorldCreate();
  dWorldSetGravity(g_world, 0, -GRAVITY, 0);
  g_contact_group = dJointGroupCreate(0);
  return 1;
}

void physics_destroy() {
  if (g_contact_group) dJointGroupDestroy(g_contact_group);
  if (g_world) dWorldDestroy(g_world);
  if (g_world || g_contact_group) dCloseODE();
  g_contact_group = nullptr;
  g_world = nullptr;
}
