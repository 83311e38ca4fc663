// The network client's connection state.
#pragma once

// Set by the server's "no_arcade" command: arcade physics is forbidden
// until the connection ends.
extern int g_no_arcade;
