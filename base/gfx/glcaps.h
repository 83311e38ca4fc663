// What the OpenGL driver offers, asked once after the context exists, and
// the extension entry points the renderer calls. The entry points live
// under our own "rgl" names so that they never clash with libGL's symbols.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

constexpr int SHADER_SLOTS = 6;

struct GlCaps {
  char* extensions;  // the driver's strings, or "NULL" when it gives none
  char* version;
  char* renderer;
  char* vendor;
  int program_switches;  // program changes, reset by the scene each frame
  int minor, major;      // from the version string, 0 when it does not parse
  int multitexture;      // GL_ARB_multitexture
  int vertex_shader;     // GL_ARB_vertex_shader
  int fragment_shader;   // GL_ARB_fragment_shader; after start-up: GLSL in use
  int generate_mipmap;   // GL_SGIS_generate_mipmap
  int fbo;               // GL_EXT_framebuffer_object
  int current_program;   // slot now current, 0..SHADER_SLOTS-1
  int programs[SHADER_SLOTS];
  int vertex_shaders[SHADER_SLOTS];
  int fragment_shaders[SHADER_SLOTS];
  int shader_objects;    // GL_ARB_shader_objects, which both shader kinds need
};

extern GlCaps g_gl;
// Texture units for multitexturing; 1 without it.
extern int g_gl_texture_units;

// Fills g_gl and g_gl_texture_units and fetches the entry points. Without a
// current context every string is "NULL" and every flag 0. A flag is set
// only when its extension is listed and its entry points were found.
void gl_probe();

// 1 when word occurs in list as a whole blank-separated word.
int gl_extension_listed(const char* list, const char* word);
// "%d.%d" of a version string; each part 0 when it does not parse.
void gl_parse_version(const char* text, int* major, int* minor);

#define RGL_ENTRY_POINTS(X)                                             \
  X(PFNGLACTIVETEXTUREARBPROC, ActiveTextureARB)                        \
  X(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTextureARB)            \
  X(PFNGLMULTITEXCOORD3FVARBPROC, MultiTexCoord3fvARB)                  \
  X(PFNGLGENFRAMEBUFFERSEXTPROC, GenFramebuffersEXT)                    \
  X(PFNGLBINDFRAMEBUFFEREXTPROC, BindFramebufferEXT)                    \
  X(PFNGLDELETEFRAMEBUFFERSEXTPROC, DeleteFramebuffersEXT)              \
  X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, CheckFramebufferStatusEXT)      \
  X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, FramebufferTexture2DEXT)          \
  X(PFNGLGENERATEMIPMAPEXTPROC, GenerateMipmapEXT)                      \
  X(PFNGLCREATESHADEROBJECTARBPROC, CreateShaderObjectARB)              \
  X(PFNGLSHADERSOURCEARBPROC, ShaderSourceARB)                          \
  X(PFNGLCOMPILESHADERARBPROC, CompileShaderARB)                        \
  X(PFNGLCREATEPROGRAMOBJECTARBPROC, CreateProgramObjectARB)            \
  X(PFNGLATTACHOBJECTARBPROC, AttachObjectARB)                          \
  X(PFNGLLINKPROGRAMARBPROC, LinkProgramARB)                            \
  X(PFNGLUSEPROGRAMOBJECTARBPROC, UseProgramObjectARB)                  \
  X(PFNGLDETACHOBJECTARBPROC, DetachObjectARB)                          \
  X(PFNGLDELETEOBJECTARBPROC, DeleteObjectARB)                          \
  X(PFNGLGETOBJECTPARAMETERIVARBPROC, GetObjectParameterivARB)          \
  X(PFNGLGETINFOLOGARBPROC, GetInfoLogARB)                              \
  X(PFNGLGETUNIFORMLOCATIONARBPROC, GetUniformLocationARB)              \
  X(PFNGLUNIFORM1IARBPROC, Uniform1iARB)                                \
  X(PFNGLUNIFORMMATRIX3FVARBPROC, UniformMatrix3fvARB)

#define RGL_DECLARE(type, name) extern type rgl##name;
RGL_ENTRY_POINTS(RGL_DECLARE)
#undef RGL_DECLARE
