// The connection state while no server is connected.
#include "race/net/net.h"

int g_no_arcade = 0;
