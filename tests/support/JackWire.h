#pragma once
// One JACK MIDI connection watched at both of its ends, so that a test
// tells what the wire did from what a program of ours did.
//
// JACK hands a reading client the writing port's own buffer, which the
// writer clears at the start of each of its periods. A reader that runs
// late (for seconds, on a loaded machine under ThreadSanitizer) reads the
// buffer only after the writer's next period has cleared it, and the
// messages are lost; or it reads one period's buffer twice, and they come
// twice. The server reports an xrun only in the first late period after its
// graph last finished, and then waits on the late client (a test server
// gives a client ten seconds): a stall of many periods shows one xrun at its
// start and none near the messages it lost, so xruns cannot tell.
//
// The wire records, for each period of the writing client, the messages
// its port holds as the period ends, and for each period of the reading
// client which of the writer's periods it may have seen. A read is whole
// when the writer had ended period k before the read began and began no
// other until it ended: the reader then saw period k's buffer as written,
// and nothing else. A message of a period that was read whole exactly once,
// and by no read in part, must arrive exactly once; any other the wire may
// have lost, doubled or (read by RtMidi, see MostCopies) replaced.
//
// The ends are found by their clients' names when the clients set their
// process functions (the test program's jack_set_process_callback, in
// JackWire.cpp or ActiveJackClients.h, wraps those of the clients watched):
// make the wire before either client opens; it may go before them. A
// client's name is the one it asked for (JACK numbers a name that is
// taken, and that client is not watched). A read counts whether or not the
// reader is connected yet: a test judges what was written once the wire
// has carried something.
#include <jack/jack.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn::test {

class JackWire {
 public:
  using Bytes = std::vector<unsigned char>;
  // The writer's port by its full name ("keys:out"), the reader by its
  // client's name.
  JackWire(const std::string& writerPort, const std::string& readerClient);
  ~JackWire();
  JackWire(const JackWire&) = delete;
  JackWire& operator=(const JackWire&) = delete;

  // A place in what the writer wrote: what it writes after it is new.
  std::size_t Mark() const;
  // The writer's periods that hold the messages written since mark, one for
  // each message of the list (the n-th of equal messages is the n-th such
  // write); none until each was written.
  std::optional<std::vector<uint64_t>> PeriodsOf(const std::vector<Bytes>& messages, std::size_t mark) const;
  // Whether the reader read after the writer had ended a period past this
  // one: no later read of the reader sees it.
  bool ReadPast(uint64_t period) const;
  // Whether each of these periods was read whole exactly once and by no read
  // in part: their messages must have come, once each.
  bool ReadWholeOnce(const std::vector<uint64_t>& periods) const;
  // The most copies of the message that could have come: those of the
  // periods read whole, and for a read in part as many messages as the
  // fullest period it may have seen holds, when one of them holds it.
  int MostCopies(const Bytes& message) const;
  // The reads that could have seen these periods, for a test's messages:
  // "period 12: read whole; period 13: not read; ...".
  std::string Describe(const std::vector<uint64_t>& periods) const;

  // What the wrapped process functions record; in JackWire.cpp.
  struct Record;

 private:
  std::shared_ptr<Record> mRecord;
};

// The process function to set for the client instead of process: one that
// records for the wires that watch it, or process itself.
std::pair<JackProcessCallback, void*> WiredProcess(jack_client_t* client, JackProcessCallback process,
                                                   void* argument);

}  // namespace tarn::test
