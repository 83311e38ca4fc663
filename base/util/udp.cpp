#include "base/util/udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

const char* g_udp_error = nullptr;

namespace {

void udp_set_error(int error) { g_udp_error = udp_error_name(error); }

// A port is the text after the last ":" only when it is all digits and
// 1..65535, so "host:abc" and IPv6-looking texts stay whole host names.
int parse_port(const char* text) {
  if (!*text) return 0;
  long port = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return 0;
    port = port * 10 + (*p - '0');
    if (port > 65535) return 0;
  }
  return (int)port;
}

}  // namespace

const char* udp_error_name(int error) {
  switch (error) {
    case 0:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
      return nullptr;
    case EFAULT: return "WSAEFAULT";
    case EINVAL: return "WSAEINVAL";
    case EINPROGRESS: return "WSAEINPROGRESS";
    // A closed or bogus descriptor is what Winsock calls not a socket.
    case EBADF:
    case ENOTSOCK: return "WSAENOTSOCK";
    case EMSGSIZE: return "WSAEMSGSIZE";
    case EOPNOTSUPP: return "WSAEOPNOTSUPP";
    case ENETDOWN: return "WSAENETDOWN";
    case ENETRESET: return "WSAENETRESET";
    // Winsock reports an unreachable peer port as a reset on datagrams.
    case ECONNRESET:
    case ECONNREFUSED: return "WSAECONNRESET";
    case EISCONN: return "WSAEISCONN";
    case ESHUTDOWN:
    case EPIPE: return "WSAESHUTDOWN";
    case ETIMEDOUT: return "WSAETIMEDOUT";
    default: return "Programmer too lazy error";
  }
}

int udp_resolve(UdpAddress* out, const char* text, int default_port) {
  g_udp_error = nullptr;
  memset(out, 0, sizeof *out);
  out->length = (int)sizeof(sockaddr_in);
  if (!text) return 0;
  std::string host = text;
  int port = default_port;
  const char* colon = strrchr(text, ':');
  if (colon) {
    int given = parse_port(colon + 1);
    if (given > 0) {
      port = given;
      host.assign(text, (size_t)(colon - text));
    }
  }
  out->address.sin_family = AF_INET;
  out->address.sin_port = htons((uint16_t)port);
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
    return 0;
  }
  out->address.sin_addr = ((const sockaddr_in*)found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return 1;
}

int udp_open() {
  g_udp_error = nullptr;
  int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    udp_set_error(errno);
    return -1;
  }
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) {
    udp_set_error(errno);
    close(sock);
    return -1;
  }
  return sock;
}

int udp_send(int socket, const void* data, size_t length, const UdpAddress* to) {
  g_udp_error = nullptr;
  ssize_t sent = sendto(socket, data, length, MSG_NOSIGNAL, (const sockaddr*)&to->address,
                        sizeof to->address);
  if (sent < 0) {
    udp_set_error(errno);
    return -1;
  }
  return (int)sent;
}

int udp_recv(int socket, void* buffer, size_t size, UdpAddress* from) {
  g_udp_error = nullptr;
  memset(from, 0, sizeof *from);
  socklen_t length = sizeof from->address;
  // With MSG_TRUNC the result is the datagram's whole length, so a cut one
  // shows; half a packet must never reach a parser.
  ssize_t got = recvfrom(socket, buffer, size, MSG_TRUNC, (sockaddr*)&from->address, &length);
  if (got < 0) {
    udp_set_error(errno);
    return -1;
  }
  from->length = (int)length;
  if ((size_t)got > size) {
    udp_set_error(EMSGSIZE);
    return -1;
  }
  return (int)got;
}

int udp_close(int socket) {
  g_udp_error = nullptr;
  return close(socket);
}

// POSIX sockets need no library start-up, so there is nothing to stop;
// kept so that shutdown reads the same on every system.
void udp_shutdown() { g_udp_error = nullptr; }
