// OpenGL entry points for code outside the platform layer.
#pragma once

// The address of an OpenGL function of the current context's driver, or
// null when the driver has none by that name.
void* orba_gl_proc_address(const char* name);
// 1 when an OpenGL context is current on the calling thread.
int orba_gl_context_current();
