#pragma once

#include <cstddef>

namespace tarn {

// Gives the whole pages inside [begin, begin + bytes) back to the operating
// system: they stop counting as resident memory and read as zeros when next
// touched. Pages the range only partly covers are left alone, so memory
// around the range keeps its contents. Does nothing where the system offers
// no such call.
//
// Not for the audio thread (a system call), and never on memory another
// thread may be writing at the same moment.
void ReleaseResidentPages(void* begin, std::size_t bytes);

}  // namespace tarn
