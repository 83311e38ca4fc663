/*
 * Records what the current OpenGL context can do. gl_probe copies the driver's strings, fetches
 * the entry points, then derives the feature flags from the extension list and, where a feature
 * needs calls, from the fetched pointers, so those steps must keep their order. The results are
 * shared global state, and a later probe replaces all of it.
 */
#include "base/gfx/glcaps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/gfx/shaders.h"
#include "platform/glproc.h"
#include "platform/log.h"

GlCaps g_gl;
int g_gl_texture_units = 1;

#define RGL_DEFINE(type, name) type rgl##name = nullptr;
RGL_ENTRY_POINTS(RGL_DEFINE)
#undef RGL_DEFINE

int gl_extension_listed(const char* list, const char* word) {
  size_t length = strlen(word);
  if (!list || length == 0) return 0;
  // A substring hit is not enough: "GL_EXT_texture" also occurs inside "GL_EXT_texture3D". After
  // such a hit the search moves on one byte, since the whole word may still follow.
  for (const char* at = strstr(list, word); at; at = strstr(at + 1, word)) {
    // The test against list comes first so that at[-1] never reads before the string.
    bool starts = at == list || at[-1] == ' ';
    bool ends = at[length] == ' ' || at[length] == 0;
    if (starts && ends) return 1;
  }
  return 0;
}

void gl_parse_version(const char* text, int* major, int* minor) {
  *major = 0;
  *minor = 0;
  // "2.1.0" gives 2 and 1; "NULL" stores nothing and leaves both zeros.
  if (text) sscanf(text, "%d.%d", major, minor);
}

static char* gl_string(GLenum which, int have_context) {
  const char* text = have_context ? (const char*)glGetString(which) : nullptr;
  // The fallback is copied too, so gl_probe can free every string alike.
  return strdup(text ? text : "NULL");
}

// Every entry point whether or not its extension is listed; a missing one
// stays null.
static void fetch_entry_points(int have_context) {
#define RGL_FETCH(type, name) \
  rgl##name = have_context ? (type)orba_gl_proc_address("gl" #name) : nullptr;
  // Without a context this sets the pointers back to null, so none from an earlier probe survives.
  RGL_ENTRY_POINTS(RGL_FETCH)
#undef RGL_FETCH
}

void gl_probe() {
  int have_context = orba_gl_context_current();
  // Programs of an earlier probe would be lost with their handles.
  if (have_context) shader_programs_delete();
  // On the first probe these are null, which free accepts.
  free(g_gl.extensions);
  free(g_gl.version);
  free(g_gl.renderer);
  free(g_gl.vendor);
  g_gl = GlCaps{};
  g_gl.extensions = gl_string(GL_EXTENSIONS, have_context);
  g_gl.version = gl_string(GL_VERSION, have_context);
  g_gl.renderer = gl_string(GL_RENDERER, have_context);
  g_gl.vendor = gl_string(GL_VENDOR, have_context);
  gl_parse_version(g_gl.version, &g_gl.major, &g_gl.minor);
  fetch_entry_points(have_context);

  const char* list = g_gl.extensions;
  g_gl.multitexture = gl_extension_listed(list, "GL_ARB_multitexture") &&
                      rglActiveTextureARB && rglClientActiveTextureARB && rglMultiTexCoord3fvARB;
  g_gl.generate_mipmap = gl_extension_listed(list, "GL_SGIS_generate_mipmap");
  g_gl.fbo = gl_extension_listed(list, "GL_EXT_framebuffer_object") && rglGenFramebuffersEXT &&
             rglBindFramebufferEXT && rglDeleteFramebuffersEXT && rglCheckFramebufferStatusEXT &&
             rglFramebufferTexture2DEXT && rglGenerateMipmapEXT;
  g_gl.shader_objects =
      gl_extension_listed(list, "GL_ARB_shader_objects") && rglCreateShaderObjectARB &&
      rglShaderSourceARB && rglCompileShaderARB && rglCreateProgramObjectARB &&
      rglAttachObjectARB && rglLinkProgramARB && rglUseProgramObjectARB && rglDetachObjectARB &&
      rglDeleteObjectARB && rglGetObjectParameterivARB && rglGetInfoLogARB &&
      rglGetUniformLocationARB && rglUniform1iARB && rglUniformMatrix3fvARB;
  // Shaders of either kind are worked through the shader-object calls.
  g_gl.vertex_shader = g_gl.shader_objects && gl_extension_listed(list, "GL_ARB_vertex_shader");
  g_gl.fragment_shader =
      g_gl.shader_objects && gl_extension_listed(list, "GL_ARB_fragment_shader");

  g_gl_texture_units = 1;
  if (g_gl.multitexture) {
    GLint units = 1;
    // units starts at 1, which stands if the query fails and stores nothing.
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    g_gl_texture_units = units;
    orba_log("%d texture units\n", g_gl_texture_units);
  }
}
