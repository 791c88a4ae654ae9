// One accepted loopback connection: a wire client on one end, and on the other the TcpStream
// a listening WSocket accepted, reading big-endian as the tweak server's connections do.
#pragma once

#include <memory>

#include "hostkit/socket.h"
#include "tests/support/wire_client.h"

struct LoopbackPair {
  LoopbackPair() {
    listening.create("127.0.0.1", 0);  // a port the system picks
    client = std::make_unique<WireClient>(listening.getPort());
    server = std::make_unique<TcpStream>(&listening);  // the connection is queued: no wait
    server->flag = 1;
  }
  WSocket listening;
  std::unique_ptr<WireClient> client;
  std::unique_ptr<TcpStream> server;
};
