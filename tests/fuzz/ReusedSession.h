#pragma once
// The plug-in session of one input. Its edit slots (the queue's and the
// journal's, most of its size) are built once and reset between inputs; the
// rest is built anew in the same storage. Either way every input starts
// from exactly the state of a new session.
#include "tests/fuzz/ReusedObject.h"
#include "tests/patch/StateChunkTestSupport.h"

namespace tarn::test {

class ReusedSession {
 public:
  Session& Fresh() {
    mSession.End();
    ResetEditSlots(mSlots);
    return mSession.Fresh(mSlots);
  }

  void End() { mSession.End(); }

 private:
  SessionEditSlots mSlots;  // declared first: outlives the session using it
  ReusedObject<Session> mSession;
};

}  // namespace tarn::test
