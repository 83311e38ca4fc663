/*
 * Forwards OpenGL function lookup and the current-context check to SDL.
 */
#include "platform/glproc.h"

#include <SDL.h>

void* orba_gl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

int orba_gl_context_current() { return SDL_GL_GetCurrentContext() != nullptr; }
