// The program's entry: start-up, the frame loop and shutdown.
#pragma once

// Runs the game; returns the process's exit status.
int frontend_main(int argc, char** argv);
