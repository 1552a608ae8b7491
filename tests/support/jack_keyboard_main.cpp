// A keyboard's program for tests that end it as a player's keyboard program
// ends (killed, with keys down): a JACK MIDI output port "<client>:out" on
// the server JACK_DEFAULT_SERVER names. Each line on stdin is one message
// in hex bytes ("90 3c 64"), sent whole in the next period. It says "ready"
// on stdout once its port is active, and ends when its stdin closes.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/JackKeyboard.h"

int main(int argc, char** argv) {
  const std::string client = argc > 1 ? argv[1] : "keys";
  tarn::test::JackKeyboard keys(client);
  if (!keys.Ok()) {
    std::fprintf(stderr, "jack_keyboard: no JACK port '%s:out'\n", client.c_str());
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    std::vector<unsigned char> message;
    std::istringstream bytes(line);
    for (unsigned value = 0; bytes >> std::hex >> value;) message.push_back(static_cast<unsigned char>(value));
    if (!message.empty()) keys.Send(message);
  }
  return 0;
}
