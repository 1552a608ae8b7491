// Which clients on a JACK server an ended instance of the standalone left:
// its own names, also as JACK numbers a name that was taken; the hardware
// link's only beside one of them, since a plug-in in a host makes link
// clients of the same names.
#include "app/EndedInstanceClients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn::app {
namespace {

TEST(EndedInstanceClients, AreTheProgramsOwnNamesAlsoNumbered) {
  struct Case {
    std::vector<std::string> clients;  // on the server, as it lists them
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"Tarnwick", "system"}, {"Tarnwick"}},
      {{"Tarnwick MIDI in", "Tarnwick MIDI in-01", "Tarnwick MIDI out"},
       {"Tarnwick MIDI in", "Tarnwick MIDI in-01", "Tarnwick MIDI out"}},
      {{"Tarnwick-01", "Tarnwick MIDI out-01"}, {"Tarnwick-01", "Tarnwick MIDI out-01"}},
      {{"Tarnwick-12", "keys"}, {"Tarnwick-12"}},
      {{"Tarnwick link in", "Tarnwick link out-01", "Tarnwick MIDI in-02"},
       {"Tarnwick link in", "Tarnwick link out-01", "Tarnwick MIDI in-02"}},
      // A plug-in's in a host.
      {{"Tarnwick link in", "Tarnwick link out", "Tarnwick link in-01"}, {}},
      {{"Tarnwick watch", "Tarnwick watch 4242", "Tarnwick start"}, {}},
      {{"Tarnwick-", "Tarnwick-1a", "Tarnwickx", "Tarnwick MIDI in-", "Tarnwick MIDI out 2", "tarnwick"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::string listed;
    for (const std::string& client : c.clients) listed += " '" + client + "'";
    EXPECT_EQ(ClientsOfAnEndedInstance(c.clients), c.left) << "on the server:" << listed;
  }
}

}  // namespace
}  // namespace tarn::app
