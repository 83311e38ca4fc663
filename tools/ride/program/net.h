// ride's network race: the server's race ridden by a chaser, headless.
#pragma once

struct RideConnect {
  const char* host = nullptr;  // HOST[:PORT]
  const char* password = nullptr;
  float seconds = 10;
  const char* chat = nullptr;  // a chat line sent at chat_at seconds
  float chat_at = 0;
  float gate_at = 0;   // a forced gate crossing, 0 none
  float leave_at = 0;  // the connection dropped, 0 never
};

// Runs the race for its seconds; 1 when the server let it race.
int ride_connect_race(const RideConnect& connect);
