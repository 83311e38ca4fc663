/*
 * Exercises the UDP wrapper over real loopback sockets: name lookup, non-blocking send and
 * receive, refused datagrams and the names given to errors. Results come back on two paths, the
 * return value and the global g_udp_error; from a receive, -1 with a null name means that nothing
 * was waiting. A later call may change that global, so it is read straight after the call it
 * belongs to. bound_receiver and receive_within supply a receiver on a free port and a bounded
 * wait, and udp_resolve supplies the address to send to.
 */
#include "base/util/udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(UdpResolve, HostAndPort) {
  struct Case {
    const char* text;
    int ok;
    const char* address;
    int port;
  };
  // 4000 is the default handed to udp_resolve, used when the text has no colon. Ports 1 and 65535
  // are the ends of the accepted range, and the 20-digit number would overflow a 64-bit integer.
  const Case cases[] = {
      {"localhost:19800", 1, "127.0.0.1", 19800},
      {"localhost", 1, "127.0.0.1", 4000},
      {"127.0.0.1:1", 1, "127.0.0.1", 1},
      {"127.0.0.1:65535", 1, "127.0.0.1", 65535},
      {"127.0.0.2", 1, "127.0.0.2", 4000},
      // Not a port: the whole text is looked up as a host and fails.
      {"localhost:abc", 0, nullptr, 0},
      {"localhost:0", 0, nullptr, 0},
      {"localhost:65536", 0, nullptr, 0},
      {"localhost:99999999999999999999", 0, nullptr, 0},
      {"localhost:-5", 0, nullptr, 0},
      {"localhost:", 0, nullptr, 0},
      {":19800", 0, nullptr, 0},
      {"", 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    UdpAddress address;
    // The fill pattern makes sure that the length and the zeroed spare bytes were written by
    // udp_resolve, on failure as well, and were not right by chance.
    memset(&address, 0xa5, sizeof address);
    ASSERT_EQ(c.ok, udp_resolve(&address, c.text, 4000)) << c.text;
    EXPECT_EQ(nullptr, g_udp_error) << c.text;
    EXPECT_EQ(16, address.length);
    for (uint8_t b : address.spare) EXPECT_EQ(0, b);
    if (!c.ok) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.address.sin_addr, text, sizeof text);
    EXPECT_STREQ(c.address, text) << c.text;
    EXPECT_EQ(AF_INET, address.address.sin_family);
    EXPECT_EQ(c.port, ntohs(address.address.sin_port)) << c.text;
  }
}

// A bound receiver on loopback and its port.
int bound_receiver(int* port) {
  int sock = udp_open();
  if (sock < 0) return -1;
  sockaddr_in local;
  // The zeroed port lets bind choose a free one, so runs side by side don't collide; getsockname
  // then tells which it was.
  memset(&local, 0, sizeof local);
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  if (bind(sock, (sockaddr*)&local, sizeof local) < 0 ||
      getsockname(sock, (sockaddr*)&local, &length) < 0) {
    close(sock);
    return -1;
  }
  *port = ntohs(local.sin_port);
  return sock;
}

// Polls the non-blocking socket for a while; datagrams on loopback arrive
// at once, but the test must not hang if one is lost.
int receive_within(int sock, void* buffer, size_t size, UdpAddress* from) {
  // At most 1000 tries with a 1 ms sleep after each, so giving up takes a second or a little more.
  for (int i = 0; i < 1000; i++) {
    int got = udp_recv(sock, buffer, size, from);
    // A 0 counts as received, being an empty datagram; -1 ends the wait only if an error is named.
    if (got >= 0 || g_udp_error) return got;
    usleep(1000);
  }
  return -1;
}

TEST(UdpSocket, SendAndReceiveOnLoopback) {
  int port = 0;
  int receiver = bound_receiver(&port);
  ASSERT_GE(receiver, 0);
  int sender = udp_open();
  ASSERT_GE(sender, 0);
  EXPECT_NE(0, fcntl(sender, F_GETFL) & O_NONBLOCK);

  // Nothing waiting: -1 with no error name, so an empty socket is told
  // apart from a failure.
  char buffer[64];
  UdpAddress from;
  EXPECT_EQ(-1, udp_recv(receiver, buffer, sizeof buffer, &from));
  EXPECT_EQ(nullptr, g_udp_error);

  UdpAddress to;
  ASSERT_EQ(1, udp_resolve(&to, ("127.0.0.1:" + std::to_string(port)).c_str(), 19800));
  EXPECT_EQ(5, udp_send(sender, "hello", 5, &to));
  EXPECT_EQ(nullptr, g_udp_error);
  ASSERT_EQ(5, receive_within(receiver, buffer, sizeof buffer, &from));
  EXPECT_EQ(0, memcmp(buffer, "hello", 5));
  EXPECT_EQ(16, from.length);
  EXPECT_EQ(AF_INET, from.address.sin_family);
  EXPECT_EQ(htonl(INADDR_LOOPBACK), from.address.sin_addr.s_addr);

  // Answer to the sender's address as received: the system chose the
  // sender's port at its first send.
  EXPECT_EQ(3, udp_send(receiver, "ack", 3, &from));
  UdpAddress back;
  ASSERT_EQ(3, receive_within(sender, buffer, sizeof buffer, &back));
  EXPECT_EQ(0, memcmp(buffer, "ack", 3));
  EXPECT_EQ(htons((uint16_t)port), back.address.sin_port);

  EXPECT_EQ(0, udp_close(sender));
  EXPECT_EQ(0, udp_close(receiver));
  udp_shutdown();
}

// A datagram larger than the buffer is refused, not handed on cut short;
// the next one that fits comes through whole.
TEST(UdpSocket, CutDatagramIsRefused) {
  int port = 0;
  int receiver = bound_receiver(&port);
  ASSERT_GE(receiver, 0);
  int sender = udp_open();
  ASSERT_GE(sender, 0);
  UdpAddress to, from;
  ASSERT_EQ(1, udp_resolve(&to, ("127.0.0.1:" + std::to_string(port)).c_str(), 0));
  std::vector<char> big(2000, 'b');
  char buffer[1024];
  struct Case {
    size_t length;
    int result;
    const char* error;
  };
  // 1024 fills the buffer exactly and 1025 is one byte too long. The empty datagram returns 0,
  // which tells it apart from the -1 of an empty socket.
  const Case cases[] = {{2000, -1, "WSAEMSGSIZE"}, {1025, -1, "WSAEMSGSIZE"},
                        {1024, 1024, nullptr}, {0, 0, nullptr}};
  for (const Case& c : cases) {
    ASSERT_EQ((int)c.length, udp_send(sender, big.data(), c.length, &to));
    EXPECT_EQ(c.result, receive_within(receiver, buffer, sizeof buffer, &from)) << c.length;
    // EXPECT_STREQ takes two null pointers as equal, which covers the rows without an error.
    EXPECT_STREQ(c.error, g_udp_error) << c.length;
    EXPECT_EQ(16, from.length) << "the sender is known even for a refused datagram";
  }
  udp_close(sender);
  udp_close(receiver);
}

TEST(UdpSocket, FailuresNameTheirError) {
  UdpAddress to;
  ASSERT_EQ(1, udp_resolve(&to, "127.0.0.1:9", 0));
  char buffer[8];
  // -1 is no open descriptor, so the system reports EBADF, which shares its name with ENOTSOCK in
  // the table of the ErrorNames test.
  EXPECT_EQ(-1, udp_send(-1, "x", 1, &to));
  EXPECT_STREQ("WSAENOTSOCK", g_udp_error);
  UdpAddress from;
  EXPECT_EQ(-1, udp_recv(-1, buffer, sizeof buffer, &from));
  EXPECT_STREQ("WSAENOTSOCK", g_udp_error);
  // A datagram larger than any IPv4 datagram.
  int sock = udp_open();
  ASSERT_GE(sock, 0);
  // The length field of an IPv4 datagram has 16 bits, so 70000 bytes exceed its limit of 65535.
  static char big[70000];
  EXPECT_EQ(-1, udp_send(sock, big, sizeof big, &to));
  EXPECT_STREQ("WSAEMSGSIZE", g_udp_error);
  // The next call clears the name again.
  EXPECT_EQ(1, udp_resolve(&to, "127.0.0.1:9", 0));
  EXPECT_EQ(nullptr, g_udp_error);
  udp_close(sock);
}

TEST(UdpSocket, ErrorNames) {
  struct Case {
    int error;
    const char* name;
  };
  // EAGAIN, EWOULDBLOCK and EINTR only mean try again and so have no name. Two errors may share a
  // name, as ECONNRESET and ECONNREFUSED do, and the last two rows get a fallback text.
  const Case cases[] = {
      {EAGAIN, nullptr},
      {EWOULDBLOCK, nullptr},
      {EINTR, nullptr},
      {EFAULT, "WSAEFAULT"},
      {EINVAL, "WSAEINVAL"},
      {EINPROGRESS, "WSAEINPROGRESS"},
      {ENOTSOCK, "WSAENOTSOCK"},
      {EBADF, "WSAENOTSOCK"},
      {EMSGSIZE, "WSAEMSGSIZE"},
      {EOPNOTSUPP, "WSAEOPNOTSUPP"},
      {ENETDOWN, "WSAENETDOWN"},
      {ENETRESET, "WSAENETRESET"},
      {ECONNRESET, "WSAECONNRESET"},
      {ECONNREFUSED, "WSAECONNRESET"},
      {EISCONN, "WSAEISCONN"},
      {ESHUTDOWN, "WSAESHUTDOWN"},
      {EPIPE, "WSAESHUTDOWN"},
      {ETIMEDOUT, "WSAETIMEDOUT"},
      {ENOBUFS, "Programmer too lazy error"},
      {EACCES, "Programmer too lazy error"},
  };
  for (const Case& c : cases) {
    const char* name = udp_error_name(c.error);
    if (c.name) {
      ASSERT_NE(nullptr, name) << c.error;
      EXPECT_STREQ(c.name, name);
    } else {
      EXPECT_EQ(nullptr, name) << c.error;
    }
  }
}

}  // namespace
