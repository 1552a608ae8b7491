#include "tests/support/JackWire.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/Uncancelled.h"

namespace tarn::test {

namespace {

// Records enough for minutes of periods.
constexpr std::size_t kWrites = 1 << 17;
constexpr std::size_t kReads = 1 << 17;

// FNV-1a over the whole message.
uint64_t Hash(const unsigned char* bytes, std::size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

}  // namespace

struct JackWire::Record {
  std::string writerClient;
  std::string writerPort;
  std::string readerClient;

  // The writer's periods begun and ended so far (the first is period 1).
  std::atomic<uint64_t> begun{0};
  std::atomic<uint64_t> ended{0};

  struct Write {
    uint64_t hash = 0;
    std::size_t size = 0;
    uint64_t period = 0;
    std::atomic<bool> ready{false};
  };
  std::unique_ptr<Write[]> writes = std::make_unique<Write[]>(kWrites);
  std::atomic<std::size_t> writesTaken{0};

  // A read: the writer's periods ended and begun as it began, and begun as
  // it ended.
  struct Read {
    uint64_t endedBefore = 0;
    uint64_t begunBefore = 0;
    uint64_t begunAfter = 0;
    std::atomic<bool> ready{false};
    // The writer was between periods as the read began and began none
    // until it ended: the read saw period begunBefore as written.
    bool Whole() const { return endedBefore == begunBefore && begunBefore == begunAfter; }
  };
  std::unique_ptr<Read[]> reads = std::make_unique<Read[]>(kReads);
  std::atomic<std::size_t> readsTaken{0};

  // The writer's thread: its period in progress. The reader's: the read in
  // progress.
  uint64_t period = 0;
  uint64_t endedBefore = 0;
  uint64_t begunBefore = 0;

  // The writer's thread, before its process function clears the buffer.
  void PeriodBegins() { period = begun.fetch_add(1) + 1; }
  // ... and after it: what its port holds now is what the period wrote.
  void PeriodEnds(jack_port_t* port, jack_nframes_t frames) {
    if (port != nullptr) {
      void* buffer = jack_port_get_buffer(port, frames);
      const uint32_t count = jack_midi_get_event_count(buffer);
      for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        const std::size_t slot = writesTaken.fetch_add(1);
        if (slot >= kWrites) continue;
        Write& write = writes[slot];
        write.hash = Hash(event.buffer, event.size);
        write.size = event.size;
        write.period = period;
        write.ready.store(true, std::memory_order_release);
      }
    }
    ended.store(period);
  }
  // The reader's thread, around its process function. Ended is read before
  // begun: both equal means the writer was between periods as ended was
  // read. Begun read again after the read unchanged means the writer began
  // no period meanwhile; it is read with a write of nothing, whose release
  // keeps the buffer's bytes read before it.
  void ReadBegins() {
    endedBefore = ended.load();
    begunBefore = begun.load();
  }
  void ReadEnds() {
    const uint64_t begunAfter = begun.fetch_add(0);
    const std::size_t slot = readsTaken.fetch_add(1);
    if (slot >= kReads) return;
    Read& read = reads[slot];
    read.endedBefore = endedBefore;
    read.begunBefore = begunBefore;
    read.begunAfter = begunAfter;
    read.ready.store(true, std::memory_order_release);
  }

  // The records written so far (each end's thread fills its own in order).
  template <typename Entry>
  static std::size_t Ready(const std::unique_ptr<Entry[]>& entries, const std::atomic<std::size_t>& taken,
                           std::size_t limit) {
    const std::size_t count = std::min(taken.load(), limit);
    std::size_t ready = 0;
    while (ready < count && entries[ready].ready.load(std::memory_order_acquire)) ++ready;
    return ready;
  }
  std::size_t WritesReady() const { return Ready(writes, writesTaken, kWrites); }
  std::size_t ReadsReady() const { return Ready(reads, readsTaken, kReads); }

  // The reader's reads of a period: whole, and in part (a read that began
  // with the writer in a period, or saw it begin one, may have seen any
  // buffer from the last one ended to the last one begun).
  struct Seen {
    int whole = 0;
    int inPart = 0;
  };
  Seen SeenOf(uint64_t p) const {
    Seen seen;
    const std::size_t count = ReadsReady();
    for (std::size_t i = 0; i < count; ++i) {
      const Read& read = reads[i];
      const bool whole = read.Whole();
      if (whole && read.begunBefore == p) ++seen.whole;
      if (!whole && read.endedBefore <= p && p <= read.begunAfter) ++seen.inPart;
    }
    return seen;
  }
};

namespace {

// A client's process function and what it is watched for.
struct Wrapped {
  struct Writer {
    std::shared_ptr<JackWire::Record> record;
    jack_port_t* port = nullptr;  // found at its first period
  };
  jack_client_t* client = nullptr;
  JackProcessCallback process = nullptr;
  void* argument = nullptr;
  std::vector<Writer> writes;
  std::vector<std::shared_ptr<JackWire::Record>> reads;
};

std::mutex gMutex;
// The wires that live, and every wrapped function: a client may run on
// after its wire went, so they stay until the program ends.
std::vector<std::weak_ptr<JackWire::Record>> gWires;
std::vector<std::unique_ptr<Wrapped>> gWrapped;

// The records are kept with cancellation held off: JACK cancels the
// thread of a client it closes, at any instruction.
int WrappedProcess(jack_nframes_t frames, void* argument) {
  auto* wrapped = static_cast<Wrapped*>(argument);
  platform::RunUncancelled([&] {
    for (Wrapped::Writer& writer : wrapped->writes) writer.record->PeriodBegins();
    for (auto& record : wrapped->reads) record->ReadBegins();
  });
  const int result = wrapped->process(frames, wrapped->argument);
  platform::RunUncancelled([&] {
    for (auto& record : wrapped->reads) record->ReadEnds();
    for (Wrapped::Writer& writer : wrapped->writes) {
      if (writer.port == nullptr) writer.port = jack_port_by_name(wrapped->client, writer.record->writerPort.c_str());
      writer.record->PeriodEnds(writer.port, frames);
    }
  });
  return result;
}

}  // namespace

JackWire::JackWire(const std::string& writerPort, const std::string& readerClient)
    : mRecord(std::make_shared<Record>()) {
  mRecord->writerPort = writerPort;
  mRecord->writerClient = writerPort.substr(0, writerPort.find(':'));
  mRecord->readerClient = readerClient;
  const std::lock_guard<std::mutex> lock(gMutex);
  gWires.push_back(mRecord);
}

JackWire::~JackWire() {
  const std::lock_guard<std::mutex> lock(gMutex);
  gWires.erase(std::remove_if(gWires.begin(), gWires.end(),
                              [this](const std::weak_ptr<Record>& wire) { return wire.lock() == mRecord; }),
               gWires.end());
}

std::size_t JackWire::Mark() const { return std::min(mRecord->writesTaken.load(), kWrites); }

std::optional<std::vector<uint64_t>> JackWire::PeriodsOf(const std::vector<Bytes>& messages, std::size_t mark) const {
  const std::size_t count = mRecord->WritesReady();
  // The writes of each message since mark, oldest first, taken in turn.
  std::map<std::pair<uint64_t, std::size_t>, std::vector<uint64_t>> writes;
  for (std::size_t i = mark; i < count; ++i) {
    const Record::Write& write = mRecord->writes[i];
    writes[{write.hash, write.size}].push_back(write.period);
  }
  std::map<std::pair<uint64_t, std::size_t>, std::size_t> taken;
  std::vector<uint64_t> periods;
  for (const Bytes& message : messages) {
    const std::pair<uint64_t, std::size_t> key{Hash(message.data(), message.size()), message.size()};
    const std::vector<uint64_t>& of = writes[key];
    std::size_t& next = taken[key];
    if (next >= of.size()) return std::nullopt;
    periods.push_back(of[next++]);
  }
  return periods;
}

bool JackWire::ReadPast(uint64_t period) const {
  const std::size_t count = mRecord->ReadsReady();
  return count > 0 && mRecord->reads[count - 1].endedBefore > period;
}

bool JackWire::ReadWholeOnce(const std::vector<uint64_t>& periods) const {
  return std::all_of(periods.begin(), periods.end(), [this](uint64_t period) {
    const Record::Seen seen = mRecord->SeenOf(period);
    return seen.whole == 1 && seen.inPart == 0;
  });
}

int JackWire::MostCopies(const Bytes& message) const {
  const uint64_t hash = Hash(message.data(), message.size());
  // Each period's writes of the message, and of all messages.
  struct Held {
    int copies = 0;
    int messages = 0;
  };
  std::map<uint64_t, Held> held;
  const std::size_t writes = mRecord->WritesReady();
  for (std::size_t i = 0; i < writes; ++i) {
    const Record::Write& write = mRecord->writes[i];
    Held& of = held[write.period];
    ++of.messages;
    if (write.hash == hash && write.size == message.size()) ++of.copies;
  }
  // A whole read brings the copies of its period. A read in part may bring
  // as many messages as the fullest period it may have seen, any of them
  // the message: RtMidi's JACK input reads as many events as the buffer held
  // as it began and does not look whether each is still there, so an event
  // the writer cleared meanwhile comes as the one before it again.
  int copies = 0;
  const std::size_t reads = mRecord->ReadsReady();
  for (std::size_t i = 0; i < reads; ++i) {
    const Record::Read& read = mRecord->reads[i];
    if (read.Whole()) {
      const auto of = held.find(read.begunBefore);
      if (of != held.end()) copies += of->second.copies;
      continue;
    }
    int fullest = 0;
    bool holds = false;
    for (auto of = held.lower_bound(read.endedBefore); of != held.end() && of->first <= read.begunAfter; ++of) {
      fullest = std::max(fullest, of->second.messages);
      holds = holds || of->second.copies > 0;
    }
    if (holds) copies += fullest;
  }
  return copies;
}

std::string JackWire::Describe(const std::vector<uint64_t>& periods) const {
  std::vector<uint64_t> distinct = periods;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::string text;
  for (const uint64_t period : distinct) {
    const Record::Seen seen = mRecord->SeenOf(period);
    if (!text.empty()) text += "; ";
    text += "period ";
    text += std::to_string(period);
    text += ":";
    if (seen.whole == 0 && seen.inPart == 0) text += " not read";
    if (seen.whole > 0) text += " read whole";
    if (seen.whole > 1) text += ' ' + std::to_string(seen.whole) + " times";
    if (seen.whole > 0 && seen.inPart > 0) text += ",";
    if (seen.inPart > 0) text += " read in part";
    if (seen.inPart > 1) text += ' ' + std::to_string(seen.inPart) + " times";
  }
  return text;
}

std::pair<JackProcessCallback, void*> WiredProcess(jack_client_t* client, JackProcessCallback process,
                                                   void* argument) {
  if (process == nullptr || client == nullptr) return {process, argument};
  const std::string name = jack_get_client_name(client);
  auto wrapped = std::make_unique<Wrapped>();
  wrapped->client = client;
  wrapped->process = process;
  wrapped->argument = argument;
  const std::lock_guard<std::mutex> lock(gMutex);
  for (const auto& wire : gWires) {
    const auto record = wire.lock();
    if (record == nullptr) continue;
    if (record->writerClient == name) wrapped->writes.push_back({record});
    if (record->readerClient == name) wrapped->reads.push_back(record);
  }
  if (wrapped->writes.empty() && wrapped->reads.empty()) return {process, argument};
  gWrapped.push_back(std::move(wrapped));
  return {&WrappedProcess, gWrapped.back().get()};
}

}  // namespace tarn::test

// The test program's own, before JACK's library. Weak: a program that
// includes ActiveJackClients.h has that one, which wraps through
// WiredProcess as well.
extern "C" __attribute__((weak)) int jack_set_process_callback(jack_client_t* client, JackProcessCallback process,
                                                               void* argument) {
  using Real = int (*)(jack_client_t*, JackProcessCallback, void*);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "jack_set_process_callback"));
  const auto [wired, wiredArgument] = tarn::test::WiredProcess(client, process, argument);
  return real(client, wired, wiredArgument);
}
