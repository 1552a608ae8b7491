#include "dsp/EffectChain.h"

namespace tarn::dsp {

// The chain of the plug-in is compiled once, here.
template class BasicEffectChain<EffectClassOf>;

}  // namespace tarn::dsp
