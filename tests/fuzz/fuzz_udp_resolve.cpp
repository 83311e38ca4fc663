// Server addresses as the player or a settings file gives them: host,
// optional ":port". The name lookup is a stand-in here, since the fuzzer
// must not ask the network: dotted IPv4 numbers and "localhost" resolve,
// every other name fails as an unknown host would.
#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

#include "base/util/udp.h"
#include "fuzz/fuzz_support.h"

extern "C" int getaddrinfo(const char* node, const char*, const addrinfo*, addrinfo** result) {
  in_addr address;
  if (!node) return EAI_NONAME;
  if (strcmp(node, "localhost") == 0)
    address.s_addr = htonl(INADDR_LOOPBACK);
  else if (inet_pton(AF_INET, node, &address) != 1)
    return EAI_NONAME;
  auto* found = (addrinfo*)calloc(1, sizeof(addrinfo) + sizeof(sockaddr_in));
  auto* socket_address = (sockaddr_in*)(found + 1);
  socket_address->sin_family = AF_INET;
  socket_address->sin_addr = address;
  found->ai_family = AF_INET;
  found->ai_addr = (sockaddr*)socket_address;
  found->ai_addrlen = sizeof(sockaddr_in);
  *result = found;
  return 0;
}

extern "C" void freeaddrinfo(addrinfo* found) { free(found); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz_text(data, size);
  UdpAddress address;
  if (udp_resolve(&address, text.c_str(), 19800) && address.length != 16) abort();
  return 0;
}
