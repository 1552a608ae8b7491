#pragma once
// The scripts the plug-in evaluates in the editor page: calls of the page's
// global functions SPVFD (parameter value), SCVFD (control value) and SAMFD
// (tagged message).

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn::editor {

// "SAMFD(tag, len, 'base64')": len is the base64 length plus one (the
// terminator the sender's buffer holds), or 0 with an empty text when
// there is no data. No length limit.
std::string TaggedMessageScript(int tag, const uint8_t* data, std::size_t size);

// "SPVFD(%i, %f)" and "SCVFD(%i, %f)" into buffer (64 bytes are plenty);
// no allocation, so the idle handler may call them freely.
void ParamValueScript(char* buffer, std::size_t capacity, int index, double normalized);
void ControlValueScript(char* buffer, std::size_t capacity, int controlTag, double value);

}  // namespace tarn::editor
