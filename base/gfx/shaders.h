// The five GLSL programs that light models per pixel, in slots 1-5; slot 0
// is the fixed-function pipeline. Handles live in g_gl (glcaps.h).
#pragma once

constexpr int SHADER_FIXED = 0;
constexpr int SHADER_LIT = 1;
constexpr int SHADER_ENV = 2;
constexpr int SHADER_NORM_LIT = 3;
constexpr int SHADER_NORM_ENV = 4;
constexpr int SHADER_NORM_SPEC_LIT = 5;

// The "envmat" locations of the env and norm_env programs, -1 until asked.
extern int g_shader_envmat_env;
extern int g_shader_envmat_norm_env;

// 1 when all five programs were built; 0 (every slot fixed-function) when
// the shader extensions are missing or any program fails.
int shader_programs_build();
// Builds one program into the given handles; on failure every slot is
// cleared and 0 returned. Driver messages go to the log.
int shader_program_compile(int* program, int* vertex_shader, int* fragment_shader,
                           const char* vertex_source, const char* fragment_source,
                           const char* name);
// Makes the slot current unless it is out of range or current already;
// each change counts in g_gl.program_switches.
void shader_program_use(int slot);
// m: a 3x3 rotation, row by row; loaded into the env programs' "envmat".
// Slot 0 is current afterwards.
void shader_set_envmat(const float* m);
int shader_program_handle(int slot);
void shader_programs_delete();
