// Non-blocking IPv4 datagram sockets for the network client, host lookup
// with an optional port, and the name of the last socket error.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

struct UdpAddress {
  int length;  // 16 for IPv4
  sockaddr_in address;
  uint8_t spare[16];
};

// The last socket error's name, or null when the last call succeeded or
// only would have blocked.
extern const char* g_udp_error;

// text: a host name or address, optionally ":port" (1..65535); without a
// valid port the whole text is the host and default_port is used.
int udp_resolve(UdpAddress* out, const char* text, int default_port);
// An unbound non-blocking socket, or -1.
int udp_open();
int udp_send(int socket, const void* data, size_t length, const UdpAddress* to);
// Bytes received, or -1 (nothing waiting leaves g_udp_error null).
int udp_recv(int socket, void* buffer, size_t size, UdpAddress* from);
int udp_close(int socket);
void udp_shutdown();

// The name messages show for a system error number (null for none).
const char* udp_error_name(int error);
