/*
 * Turns GLSL source strings into the linked programs that draw models, and switches between them
 * and the fixed-function pipeline. shader_programs_build clears what was there, compiles and links
 * slot after slot, then points the extra samplers at their texture units; one failure empties all
 * slots, so the set is complete or absent. Handles and the current slot live in g_gl, and switches
 * go through shader_program_use, which keeps g_gl.current_program in step with GL. Uniforms are
 * set on whichever program is current, so the code that sets them selects a slot first and returns
 * to slot 0 afterwards.
 */
#include "base/gfx/shaders.h"

#include <cstdlib>

#include "base/gfx/glcaps.h"
#include "platform/log.h"

// Cached uniform locations, looked up on first use by load_envmat. A location belongs to one
// linked program, so shader_programs_delete sets both back to -1.
int g_shader_envmat_env = -1;
int g_shader_envmat_norm_env = -1;

// Vertex work shared by the lit programs: eye-space normal and position,
// the light-0 diffuse and ambient products, texture coordinates of unit 0.
#define LIT_VERTEX_HEAD                                              \
  "#version 110\n"                                                   \
  "varying vec3 N;\n"                                                \
  "varying vec3 V;\n"                                                \
  "varying vec4 diffuse;\n"                                          \
  "varying vec4 ambient;\n"
// The ambient alpha is a sum of two products and can pass 1: with both lights and the material at
// alpha 1 it gives 2, which min brings back to 1. That alpha, not the diffuse one, becomes the
// fragment's opacity in shade.
#define LIT_VERTEX_BODY                                              \
  "  N = normalize(gl_NormalMatrix * gl_Normal);\n"                  \
  "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"                   \
  "  V = eye.xyz / eye.w;\n"                                         \
  "  diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n" \
  "  ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient\n"  \
  "          + gl_LightModel.ambient * gl_FrontMaterial.ambient;\n"  \
  "  ambient.a = min(ambient.a, 1.0);\n"                             \
  "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"                          \
  "  gl_Position = ftransform();\n"

// The tangent rides in the coordinates of texture unit 1.
#define TANGENT_VARYING "varying vec3 T;\n"
// The tangent goes through the same matrix as the normal, so both reach the fragment shader in eye
// space. It must not be zero or parallel to the normal, since normalizing a zero vector is
// undefined.
#define TANGENT_BODY "  T = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);\n"

// Per-fragment lighting, texture, specular and exponential fog.
#define LIT_FRAGMENT_HEAD                                                      \
  "#version 110\n"                                                             \
  "uniform sampler2D tex;\n"                                                   \
  "varying vec3 N;\n"                                                          \
  "varying vec3 V;\n"                                                          \
  "varying vec4 diffuse;\n"                                                    \
  "varying vec4 ambient;\n"                                                    \
  "vec4 shade(vec3 n, vec3 specular, float exponent) {\n"                      \
  "  vec3 L = normalize(gl_LightSource[0].position.xyz);\n"                    \
  "  float ndl = dot(n, L);\n"                                                 \
  "  float rdl = max(dot(reflect(normalize(V), n), L), 0.0);\n"                \
  "  if (ndl < 0.0) { ndl = 0.0; rdl = 0.0; }\n"                               \
  "  vec4 colour = ambient;\n"                                                 \
  "  colour.rgb += diffuse.rgb * ndl;\n"                                       \
  "  colour *= texture2D(tex, gl_TexCoord[0].st);\n"                           \
  "  if (rdl > 0.0)\n"                                                         \
  "    colour.rgb += specular * gl_LightSource[0].specular.rgb * pow(rdl, exponent);\n" \
  "  float z = gl_FragCoord.z / gl_FragCoord.w;\n"                             \
  "  float f = clamp(exp2(-gl_Fog.density * z / 0.69314718), 0.0, 1.0);\n"     \
  "  colour.rgb = gl_Fog.color.rgb * (1.0 - f) + colour.rgb * f;\n"            \
  "  return colour;\n"                                                         \
  "}\n"

// The normal map's normal in the frame of the interpolated normal and the
// tangent made orthogonal to it.
#define MAPPED_NORMAL                                                    \
  "uniform sampler2D nmap;\n"                                            \
  "vec3 mapped_normal(vec3 n) {\n"                                       \
  "  vec3 t = normalize(T - n * dot(n, T));\n"                           \
  "  vec3 b = cross(n, t);\n"                                            \
  "  vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;\n"     \
  "  return normalize(t * m.x + b * m.y + n * m.z);\n"                   \
  "}\n"

// Reflection direction to a spot of the sphere map: straight up is the
// centre, straight down the rim, where any direction in x-z will do.
#define ENV_FRAGMENT_HEAD                                                \
  "#version 110\n"                                                       \
  "uniform sampler2D tex;\n"                                             \
  "uniform mat3 envmat;\n"                                               \
  "varying vec3 N;\n"                                                    \
  "varying vec3 V;\n"                                                    \
  "vec2 env_coord(vec3 r) {\n"                                           \
  "  vec2 d = r.xz;\n"                                                   \
  "  float l = length(d);\n"                                             \
  "  d = l > 0.000001 ? d / l : vec2(1.0, 0.0);\n"                       \
  "  return vec2(0.5) + d * (acos(clamp(r.y, -1.0, 1.0)) / 6.28318531);\n" \
  "}\n"

// Adjacent literals join into one string, so the order matters: the head opens with #version and
// the declarations, and the body has to stand inside main.
static const char* LIT_VERTEX =
    LIT_VERTEX_HEAD "void main() {\n" LIT_VERTEX_BODY "}\n";
// shade takes light 0 as directional: its position is normalized without subtracting V. Specular
// is added after the texture multiply, so the texture does not tint it. The fog divides by ln 2
// because exp2(x / ln 2) equals e^x: density 0.01 at depth 100 keeps e^-1, about 37%, of the
// colour.
static const char* LIT_FRAGMENT =
    LIT_FRAGMENT_HEAD
    "void main() {\n"
    "  gl_FragColor = shade(normalize(N), gl_FrontMaterial.specular.rgb,\n"
    "                       gl_FrontMaterial.shininess);\n"
    "}\n";

static const char* NORM_LIT_VERTEX =
    LIT_VERTEX_HEAD TANGENT_VARYING "void main() {\n" LIT_VERTEX_BODY TANGENT_BODY "}\n";
// TANGENT_VARYING has to precede MAPPED_NORMAL, whose function reads T. A normal-map texel of
// (0.5, 0.5, 1) unpacks to (0, 0, 1) and gives back the interpolated normal unchanged.
static const char* NORM_LIT_FRAGMENT =
    LIT_FRAGMENT_HEAD TANGENT_VARYING MAPPED_NORMAL
    "void main() {\n"
    "  gl_FragColor = shade(mapped_normal(normalize(N)), gl_FrontMaterial.specular.rgb,\n"
    "                       gl_FrontMaterial.shininess);\n"
    "}\n";

// Specular colour and exponent from the specular map; a full alpha keeps
// the material's own exponent.
static const char* NORM_SPEC_LIT_FRAGMENT =
    LIT_FRAGMENT_HEAD TANGENT_VARYING MAPPED_NORMAL
    "uniform sampler2D smap;\n"
    "void main() {\n"
    "  vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "  float exponent = s.a * 128.0 + 0.125;\n"
    "  if (exponent >= 127.875) exponent = gl_FrontMaterial.shininess;\n"
    "  gl_FragColor = shade(mapped_normal(normalize(N)), s.rgb, exponent);\n"
    "}\n";

// N and V go out at whatever length they have: the fragment shader normalizes N, and the length of
// V drops out when the reflected vector is normalized.
static const char* ENV_VERTEX =
    "#version 110\n"
    "varying vec3 N;\n"
    "varying vec3 V;\n"
    "void main() {\n"
    "  N = gl_NormalMatrix * gl_Normal;\n"
    "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
    "  V = eye.xyz / eye.w;\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_Position = ftransform();\n"
    "}\n";
// envmat turns the eye-space reflection into the sphere map's axes before the lookup. There (0, 1,
// 0) lands on (0.5, 0.5), (1, 0, 0) on (0.75, 0.5), and (0, -1, 0), which has no x-z direction, on
// (1, 0.5) at the rim.
static const char* ENV_FRAGMENT =
    ENV_FRAGMENT_HEAD
    "void main() {\n"
    "  vec3 r = normalize(envmat * reflect(V, normalize(N)));\n"
    "  gl_FragColor = texture2D(tex, env_coord(r)) * gl_Color;\n"
    "}\n";

// Unlike ENV_VERTEX this passes texture coordinates on, because the normal map is looked up with
// them.
static const char* NORM_ENV_VERTEX =
    "#version 110\n"
    "varying vec3 N;\n"
    "varying vec3 V;\n" TANGENT_VARYING
    "void main() {\n"
    "  N = normalize(gl_NormalMatrix * gl_Normal);\n"
    "  V = (gl_ModelViewMatrix * gl_Vertex).xyz;\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n" TANGENT_BODY
    "  gl_Position = ftransform();\n"
    "}\n";
// Two lookups with different coordinates: the normal map uses the mesh's own, and the sphere map
// uses the spot computed from the bent reflection.
static const char* NORM_ENV_FRAGMENT =
    ENV_FRAGMENT_HEAD TANGENT_VARYING MAPPED_NORMAL
    "void main() {\n"
    "  vec3 r = normalize(envmat * reflect(V, mapped_normal(normalize(N))));\n"
    "  gl_FragColor = texture2D(tex, env_coord(r)) * gl_Color;\n"
    "}\n";

// This table and the two below are indexed by slot and must keep the order of the SHADER_
// constants. Entry 0 is null because slot 0 has nothing to compile.
static const char* PROGRAM_NAMES[SHADER_SLOTS] = {nullptr, "lit", "env", "norm_lit",
                                                  "norm_env", "norm_spec_lit"};
// Slots 3 and 5 share a vertex source but compile it separately, so each slot owns its objects and
// can be cleared alone.
static const char* VERTEX_SOURCES[SHADER_SLOTS] = {nullptr, LIT_VERTEX, ENV_VERTEX,
                                                   NORM_LIT_VERTEX, NORM_ENV_VERTEX,
                                                   NORM_LIT_VERTEX};
// In the last entry a specular-map alpha of 255 gives 128.125, past the 127.875 limit, and selects
// the material's exponent; 254 gives about 127.62 and is used as it is.
static const char* FRAGMENT_SOURCES[SHADER_SLOTS] = {nullptr, LIT_FRAGMENT, ENV_FRAGMENT,
                                                     NORM_LIT_FRAGMENT, NORM_ENV_FRAGMENT,
                                                     NORM_SPEC_LIT_FRAGMENT};

// Logs a non-empty info log of a shader or program object.
static void log_status(GLhandleARB object, const char* what, const char* name) {
  // The reported length counts the terminator, so 1 means an empty log.
  GLint length = 0;
  rglGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length <= 1) return;
  char* text = (char*)malloc((size_t)length + 1);
  if (!text) return;
  GLsizei got = 0;
  // got leaves out the terminator. The buffer has one byte more than length, so ending the text at
  // index length still stays inside it.
  rglGetInfoLogARB(object, length, &got, text);
  text[got < length ? got : length] = 0;
  if (text[0]) orba_log("%s for %s:\n%s\n", what, name, text);
  free(text);
}

// Returns nonzero on success. The handle is stored before compiling, so a shader that fails can
// still be found and deleted through it.
static int compile_shader(GLenum kind, int* handle, const char* source, const char* what,
                          const char* name) {
  GLhandleARB shader = rglCreateShaderObjectARB(kind);
  *handle = (int)shader;
  // A null length array tells GL that the source is null-terminated.
  rglShaderSourceARB(shader, 1, &source, nullptr);
  rglCompileShaderARB(shader);
  log_status(shader, what, name);
  // Starting from 0 makes a query that writes nothing count as a failure.
  GLint status = 0;
  rglGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  return shader != 0 && status != 0;
}

// Detaches and deletes one slot's objects and zeroes its handles.
static void slot_clear(int* program, int* vertex_shader, int* fragment_shader) {
  // Without shader objects no GL call is made and the handles are just zeroed.
  if (g_gl.shader_objects) {
    int* shaders[2] = {vertex_shader, fragment_shader};
    for (int* shader : shaders) {
      if (!*shader) continue;
      // GL puts off deleting a shader while it is attached, so it is detached first; the program
      // is deleted last because detaching needs its handle.
      if (*program) rglDetachObjectARB((GLhandleARB)*program, (GLhandleARB)*shader);
      rglDeleteObjectARB((GLhandleARB)*shader);
    }
    if (*program) rglDeleteObjectARB((GLhandleARB)*program);
  }
  *program = *vertex_shader = *fragment_shader = 0;
}

int shader_program_compile(int* program, int* vertex_shader, int* fragment_shader,
                           const char* vertex_source, const char* fragment_source,
                           const char* name) {
  // A slot built before is replaced as a whole.
  if (g_gl.current_program && &g_gl.programs[g_gl.current_program] == program)
    shader_program_use(SHADER_FIXED);
  // Comes after the switch to slot 0, because GL keeps a program that is in use alive until it is
  // no longer current.
  slot_clear(program, vertex_shader, fragment_shader);
  // The chain stops at the first failure, so the fragment shader is not compiled once the vertex
  // shader has failed.
  int ok = g_gl.shader_objects &&
           compile_shader(GL_VERTEX_SHADER_ARB, vertex_shader, vertex_source,
                          "vertex shader status", name) &&
           compile_shader(GL_FRAGMENT_SHADER_ARB, fragment_shader, fragment_source,
                          "fragment shader status", name);
  if (ok) {
    GLhandleARB linked = rglCreateProgramObjectARB();
    *program = (int)linked;
    rglAttachObjectARB(linked, (GLhandleARB)*vertex_shader);
    rglAttachObjectARB(linked, (GLhandleARB)*fragment_shader);
    rglLinkProgramARB(linked);
    log_status(linked, "link status", name);
    GLint status = 0;
    rglGetObjectParameterivARB(linked, GL_OBJECT_LINK_STATUS_ARB, &status);
    ok = linked != 0 && status != 0;
  }
  // One failure drops the slots built earlier too: if slot 4 fails, slots 1 to 3 are emptied with
  // it.
  if (!ok) shader_programs_delete();
  return ok;
}

void shader_programs_delete() {
  shader_program_use(SHADER_FIXED);
  for (int slot = 0; slot < SHADER_SLOTS; slot++)
    slot_clear(&g_gl.programs[slot], &g_gl.vertex_shaders[slot], &g_gl.fragment_shaders[slot]);
  g_gl.current_program = SHADER_FIXED;
  g_shader_envmat_env = g_shader_envmat_norm_env = -1;
}

void shader_program_use(int slot) {
  if (slot < 0 || slot >= SHADER_SLOTS || slot == g_gl.current_program) return;
  // An unbuilt slot holds handle 0, which GL takes as the fixed-function pipeline, so choosing one
  // still draws. The slot is recorded as current even then.
  if (rglUseProgramObjectARB) rglUseProgramObjectARB((GLhandleARB)g_gl.programs[slot]);
  g_gl.current_program = slot;
  g_gl.program_switches++;
}

// Returns 0 for slot 0, for a slot out of range and for one that is not built.
int shader_program_handle(int slot) {
  return slot >= 1 && slot < SHADER_SLOTS ? g_gl.programs[slot] : 0;
}

// Sets a sampler of a slot's program to a texture unit, unless the linker
// dropped it.
static void bind_sampler(int slot, const char* sampler, int unit) {
  // glUniform calls act on the program in use, so the slot has to be current before the unit is
  // set.
  shader_program_use(slot);
  GLint location = rglGetUniformLocationARB((GLhandleARB)g_gl.programs[slot], sampler);
  if (location >= 0) rglUniform1iARB(location, unit);
  shader_program_use(SHADER_FIXED);
}

int shader_programs_build() {
  // Returns before the delete, so existing slots are left as they were.
  if (!g_gl.vertex_shader || !g_gl.fragment_shader) return 0;
  shader_programs_delete();  // a second build replaces the first
  for (int slot = 1; slot < SHADER_SLOTS; slot++)
    if (!shader_program_compile(&g_gl.programs[slot], &g_gl.vertex_shaders[slot],
                                &g_gl.fragment_shaders[slot], VERTEX_SOURCES[slot],
                                FRAGMENT_SOURCES[slot], PROGRAM_NAMES[slot]))
      return 0;
  // "tex" is not set here: GLSL samplers start at 0 after linking, which is the unit it reads.
  // Bindings are lost on a relink, so they follow the build loop.
  bind_sampler(SHADER_NORM_LIT, "nmap", 1);
  bind_sampler(SHADER_NORM_ENV, "nmap", 1);
  bind_sampler(SHADER_NORM_SPEC_LIT, "nmap", 1);
  bind_sampler(SHADER_NORM_SPEC_LIT, "smap", 2);
  return 1;
}

// Leaves its slot current; shader_set_envmat returns to slot 0 once both programs are loaded.
static void load_envmat(int slot, int* location, const float* m) {
  shader_program_use(slot);
  // An unbuilt slot has no program to ask for a location.
  if (!g_gl.programs[slot]) return;
  if (*location < 0)
    *location = rglGetUniformLocationARB((GLhandleARB)g_gl.programs[slot], "envmat");
  // Column k of the upload is row k of m: the shader multiplies by the
  // inverse (transposed) rotation.
  if (*location >= 0) rglUniformMatrix3fvARB(*location, 1, GL_FALSE, m);
}

// GL keeps uniform values in the program object, so the matrix lasts until the next call or a
// rebuild, after which it has to be loaded again.
void shader_set_envmat(const float* m) {
  if (!g_gl.shader_objects) return;
  load_envmat(SHADER_ENV, &g_shader_envmat_env, m);
  load_envmat(SHADER_NORM_ENV, &g_shader_envmat_norm_env, m);
  shader_program_use(SHADER_FIXED);
}
