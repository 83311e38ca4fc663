/*
 * Starts the program by passing its arguments to frontend_main, whose result becomes the exit
 * status.
 */
#include "frontend/start.h"

int main(int argc, char** argv) { return frontend_main(argc, argv); }
