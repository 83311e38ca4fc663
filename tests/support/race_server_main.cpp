// race_server: the race-server fixture as a program for tests that run
// real clients in their own processes. Loopback only, built with the
// tests and never installed. It paces its clock by the wall clock at 128
// ticks a second and writes what it did to a log file.
//
//   race_server --port N --track FOLDER --track-path DIR [--data DIR]...
//               [--password TEXT] [--riders N] [--seconds S] [--laps L]
//               [--gate-delay TICKS] [--blackout-gate INDEX --blackout-seconds S]
//               --log FILE
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/race_server.h"

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

int usage() {
  fprintf(stderr,
          "usage: race_server --port N --track FOLDER --track-path DIR [--data DIR]...\n"
          "       [--password TEXT] [--riders N] [--seconds S] [--laps L] [--gate-delay TICKS]\n"
          "       [--blackout-gate INDEX --blackout-seconds S] --log FILE\n");
  return 1;
}

void write_log(const RaceServer* s, const char* path) {
  FILE* f = fopen(path, "w");
  if (!f) return;
  for (const std::string& line : s->log) fprintf(f, "%s\n", line.c_str());
  for (int k = 0; k < 256; k++)
    if (s->received[k] || s->sent[k]) fprintf(f, "kind %d: received %d sent %d\n", k, s->received[k], s->sent[k]);
  fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  RaceServerOptions o;
  double seconds = 10;
  const char* log = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* key = argv[i];
    const char* value = argv[i + 1];
    if (!strcmp(key, "--port"))
      o.port = atoi(value);
    else if (!strcmp(key, "--track"))
      o.track_folder = value;
    else if (!strcmp(key, "--track-path"))
      o.track_path = value;
    else if (!strcmp(key, "--data"))
      o.data_folders.push_back(value);
    else if (!strcmp(key, "--password"))
      o.password = value;
    else if (!strcmp(key, "--riders"))
      o.wait_for = atoi(value);
    else if (!strcmp(key, "--seconds"))
      seconds = atof(value);
    else if (!strcmp(key, "--laps"))
      o.laps = atoi(value);
    else if (!strcmp(key, "--gate-delay"))
      o.gate_delay = atoi(value);
    else if (!strcmp(key, "--blackout-gate"))
      o.blackout_gate = atoi(value);
    else if (!strcmp(key, "--blackout-seconds"))
      o.blackout_ticks = (int)(atof(value) * rs::TICKS_PER_SECOND);
    else if (!strcmp(key, "--log"))
      log = value;
    else
      return usage();
  }
  if (argc % 2 == 0 || !log || o.track_folder.empty() || o.port <= 0) return usage();
  RaceServer* s = race_server_open(o);
  if (!s) {
    fprintf(stderr, "race_server: can't bind 127.0.0.1:%d\n", o.port);
    return 1;
  }
  double start = now();
  int ticks = 0;
  while (now() - start < seconds) {
    double due = start + (ticks + 1) / (double)rs::TICKS_PER_SECOND;
    double wait = due - now();
    if (wait > 0) {
      timespec t = {(time_t)wait, (long)((wait - (double)(time_t)wait) * 1e9)};
      nanosleep(&t, nullptr);
    }
    race_server_poll(s);
    ticks++;
    if (ticks % rs::TICKS_PER_SECOND == 0) write_log(s, log);
  }
  write_log(s, log);
  race_server_close(s);
  return 0;
}
