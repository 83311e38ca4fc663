// Hostile server packets for the network client's battery and the seeds of
// its fuzz target, built with the race-server fixture's own byte helpers:
// every kind cut to every length up to its fixed part + 1, slots and
// counts and ticks at their limits, reliable sequences far ahead, and
// texts that look like formats, paths or nothing printable.
#pragma once

#include <string>
#include <vector>

#include "support/race_server.h"

namespace net_packets {

using rs::packet;

// The fixed part of each server kind (0 where no server sends the kind).
inline size_t fixed_part(int kind) {
  static const size_t parts[19] = {0, 1, 13, 0, 37, 0, 9, 0, 9, 0, 13, 17, 0, 5, 5, 1, 1, 6, 5};
  return kind >= 0 && kind < 19 ? parts[kind] : 0;
}

inline std::string frame(uint8_t fill) { return std::string(rs::FRAME_BYTES, (char)fill); }

inline std::string reliable(uint32_t seq, int inner, const std::string& payload) {
  return packet(rs::RELIABLE, {seq}) + (char)inner + payload;
}

inline std::string texts_of_all_kinds(int which) {
  switch (which) {
    case 0: return "%n%s%s%n";
    case 1: return std::string(1022, 'A');
    case 2: return std::string("a\0b\0c", 5) + "\x01\x1b[2J\x7f\xff";
    case 3: return std::string(300, '|');
    default: return "";
  }
}

// A well-formed packet of every server kind (and 0, 19, 255) for the
// session and a remote slot.
inline std::vector<std::string> whole_kinds(uint32_t session, uint32_t slot) {
  std::string digest(20, '\x11');
  return {
      packet(0, {1, 0, 15}),
      std::string(1, (char)rs::SERVER_FULL),
      packet(rs::ACCEPT, {slot, 42, 6}),
      packet(3, {0, 0, 0}),
      packet(rs::RACE_SETUP, {session, 1000, 3, 100}) + digest + "field",
      packet(5, {0, 0, 0}),
      packet(rs::RIDER_INFO, {session, slot}) + "kx250f||||\n9\nZed",
      packet(7, {0, 0, 0, 0}),
      packet(rs::RACE_JOIN, {session, 2}) + "kx250f||||\n1\nMe",
      packet(9, {0, 0, 0}),
      packet(rs::TIMING, {session, 5000, 10}),
      packet(rs::STATE, {session, 5000, 10, 1, slot, 4990}) + frame(0x40),
      packet(12, {0, 0, 0}),
      packet(13, {7}),
      packet(rs::RESTART_OR_ACK, {session + 1}),
      std::string(1, (char)rs::DISCONNECT),
      std::string(1, (char)rs::KICK) + "go away",
      reliable(0, rs::INNER_TEXT, "hello"),
      packet(rs::RELIABLE_ACK, {0}),
      packet(19, {1, 2, 3}),
      packet(255, {1, 2, 3}),
  };
}

// Every kind cut to every length from 0 to its fixed part + 1 (at least
// 14), padded with zeros past its whole length.
inline std::vector<std::string> cut_kinds(uint32_t session, uint32_t slot) {
  std::vector<std::string> list;
  for (std::string whole : whole_kinds(session, slot)) {
    int kind = (uint8_t)whole[0];
    size_t top = fixed_part(kind) + 1;
    if (top < 14) top = 14;
    if (whole.size() < top) whole.resize(top, '\0');
    for (size_t n = 0; n <= top; n++) list.push_back(whole.substr(0, n));
  }
  return list;
}

// Limits of slots, counts, indices, ticks and texts.
inline std::vector<std::string> limits(uint32_t session, uint32_t slot, uint32_t own) {
  std::vector<std::string> list;
  for (uint32_t bad : {160u, 0xFFFFu, 0xFFFFFFFFu}) {
    list.push_back(packet(rs::ACCEPT, {bad, 1, 6}));
    list.push_back(packet(rs::RIDER_INFO, {session, bad}) + "kx||||\n1\nBad");
    list.push_back(packet(rs::STATE, {session, 6000, 0, 1, bad, 5999}) + frame(0x40));
    list.push_back(reliable(0, rs::INNER_GATES, packet(0, {session, 1, bad, 1, 100}).substr(1)));
  }
  // Counts that promise more than the packet holds.
  list.push_back(packet(rs::STATE, {session, 6000, 0, 0xFFFFFFFFu, slot, 6001}) + frame(0x41) +
                 packet(0, {slot, 6002}).substr(1) + frame(0x42));
  list.push_back(reliable(0, rs::INNER_GATES, packet(0, {session, 0xFFFFFFFFu, slot, 3, 700}).substr(1)));
  for (uint32_t index : {65535u, 65536u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    list.push_back(reliable(0, rs::INNER_GATES, packet(0, {session, 1, slot, index, 800}).substr(1)));
  // Ticks at and past the limit, and echoes from the future.
  for (uint32_t tick : {0xFFFFFFF0u, 0x7FFFFFFFu, 1u << 30}) {
    list.push_back(packet(rs::TIMING, {session, tick, tick}));
    list.push_back(packet(rs::STATE, {session, tick, tick, 1, slot, tick}) + frame(0x43));
    list.push_back(reliable(0, rs::INNER_GATES, packet(0, {session, 1, slot, 2, tick}).substr(1)));
  }
  // Quaternions of nothing, of everything and of almost zero.
  for (uint8_t fill : {0x00, 0xFF, 0x7F, 0x80}) {
    std::string f = frame(0x40);
    for (int at : {9, 26}) f.replace((size_t)at, 8, 8, (char)fill);
    list.push_back(packet(rs::STATE, {session, 7000, 0, 1, slot, 7000u + fill}) + f);
  }
  // Texts.
  for (int which = 0; which < 4; which++) {
    std::string t = texts_of_all_kinds(which);
    list.push_back(std::string(1, (char)rs::KICK) + t);
    list.push_back(reliable(0, rs::INNER_TEXT, t));
    list.push_back(reliable(0, rs::INNER_COMMAND, t));
    list.push_back(packet(rs::RIDER_INFO, {session, slot}) + t);
    list.push_back(packet(rs::RACE_SETUP, {session, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}) +
                   std::string(20, '\0') + t);
  }
  for (const std::string& name :
       {std::string("../../x"), std::string("/tmp/x"), std::string(), std::string("field\0junk", 10)})
    list.push_back(packet(rs::RACE_SETUP, {session, 0, 1, 0}) + std::string(20, '\0') + name);
  (void)own;
  return list;
}

// Reliable sequences far ahead of the expected one.
inline std::vector<std::string> far_sequences(uint32_t recv) {
  std::vector<std::string> list;
  list.push_back(reliable(0xFFFFFFFFu, rs::INNER_TEXT, "last"));
  list.push_back(reliable(recv + 1000000u, rs::INNER_TEXT, "far"));
  for (uint32_t k = 1; k <= 2000; k++) list.push_back(reliable(recv + k, rs::INNER_TEXT, "f"));
  for (int k = 0; k < 1000; k++) list.push_back(reliable(recv + 5, rs::INNER_TEXT, "again"));
  return list;
}

inline std::vector<std::string> all(uint32_t session, uint32_t slot, uint32_t own, uint32_t recv) {
  std::vector<std::string> list = cut_kinds(session, slot);
  for (const std::string& p : limits(session, slot, own)) list.push_back(p);
  for (const std::string& p : far_sequences(recv)) list.push_back(p);
  return list;
}

}  // namespace net_packets
