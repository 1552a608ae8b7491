/*
 * Builds the records a VST3 factory hands to a host: the module's maker information and its one
 * class, described in narrow, extended narrow and UTF-16 form. Each Fill function zeroes its
 * record, then copies texts in with CopyToField or CopyToField16. Names and the version come from
 * the shared plug-in configuration, and the class ID comes from TarnwickClassId. All three class
 * records therefore carry the same 16-byte ID. That ID is built once, on first use, from two fixed
 * words and the configuration's maker and product codes.
 */
#include "vst3/Vst3ClassInfo.h"

#include <cstring>
#include <string>

#include "framework/TarnwickConfig.h"
#include "vst3/Vst3Strings.h"

namespace tarn::vst3 {
namespace {

constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kSubCategories = "Instrument|Synth";
constexpr const char* kClassVendor = "";  // the factory names the maker
constexpr const char* kSdkVersion = "VST 3.8.0";
// The SDK's component flag for simple-mode support; not distributable.
constexpr Steinberg::uint32 kClassFlags = 1 << 1;
// The first two words of the class ID; the maker's and the product's codes
// follow.
constexpr uint32_t kClassIdWord1 = 0xF2AEE70D;
constexpr uint32_t kClassIdWord2 = 0x00DE4F4E;

constexpr const char* kUrl = "https://www.quorvel.com";
constexpr const char* kEmail = "support@quorvel.com";

const PluginConfig& Config() { return kTarnwickConfig; }

// Writes the lowest byte of word first and stops after the given count. With bytes = 2 only the
// low 16 bits are written, so 0x1234 becomes 34 12.
void PutLittleEndian(uint32_t word, uint8_t* out, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
}

// Always writes four bytes, most significant first: 0x0A0B0C0D becomes 0A 0B 0C 0D.
void PutBigEndian(uint32_t word, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(word >> (8 * (3 - i)));
}

}  // namespace

std::array<uint8_t, 16> ClassIdFromWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  std::array<uint8_t, 16> id{};
  PutLittleEndian(w1, id.data(), 4);
  // The second word's halves are written separately. For w2 = 0x11223344, bytes 4..7 become 22 11
  // 44 33, not 44 33 22 11 as one little-endian word would give.
  PutLittleEndian(w2 >> 16, id.data() + 4, 2);
  PutLittleEndian(w2 & 0xFFFF, id.data() + 6, 2);
  PutBigEndian(w3, id.data() + 8);
  PutBigEndian(w4, id.data() + 12);
  return id;
}

// A function-local static, computed on the first call. Every later call returns a reference to the
// same array, so callers may keep the reference.
const std::array<uint8_t, 16>& TarnwickClassId() {
  static const std::array<uint8_t, 16> id =
      ClassIdFromWords(kClassIdWord1, kClassIdWord2, Config().makerId, Config().uniqueId);
  return id;
}

void FillFactoryInfo(Steinberg::PFactoryInfo& info) {
  std::memset(static_cast<void*>(&info), 0, sizeof info);  // the records are plain fields
  CopyToField(Config().makerName, info.vendor, sizeof info.vendor);
  CopyToField(kUrl, info.url, sizeof info.url);
  CopyToField(kEmail, info.email, sizeof info.email);
  // Declares the module's strings Unicode, in line with the UTF-16 class record that
  // FillClassInfoW fills.
  info.flags = Steinberg::PFactoryInfo::kUnicode;
}

void FillClassInfo(Steinberg::PClassInfo& info) {
  std::memset(static_cast<void*>(&info), 0, sizeof info);  // the records are plain fields
  std::memcpy(info.cid, TarnwickClassId().data(), 16);
  // kManyInstances lets the host create any number of instances of the class.
  info.cardinality = Steinberg::PClassInfo::kManyInstances;
  CopyToField(kCategory, info.category, sizeof info.category);
  CopyToField(Config().pluginName, info.name, sizeof info.name);
}

void FillClassInfo2(Steinberg::PClassInfo2& info) {
  std::memset(static_cast<void*>(&info), 0, sizeof info);  // the records are plain fields
  std::memcpy(info.cid, TarnwickClassId().data(), 16);
  info.cardinality = Steinberg::PClassInfo::kManyInstances;
  CopyToField(kCategory, info.category, sizeof info.category);
  CopyToField(Config().pluginName, info.name, sizeof info.name);
  info.classFlags = kClassFlags;
  CopyToField(kSubCategories, info.subCategories, sizeof info.subCategories);
  CopyToField(kClassVendor, info.vendor, sizeof info.vendor);
  CopyToField(VersionText(Config().version), info.version, sizeof info.version);
  CopyToField(kSdkVersion, info.sdkVersion, sizeof info.sdkVersion);
}

void FillClassInfoW(Steinberg::PClassInfoW& info) {
  std::memset(static_cast<void*>(&info), 0, sizeof info);  // the records are plain fields
  std::memcpy(info.cid, TarnwickClassId().data(), 16);
  info.cardinality = Steinberg::PClassInfo::kManyInstances;
  CopyToField(kCategory, info.category, sizeof info.category);
  // The UTF-16 fields are sized in characters, not bytes, hence the division by the element size.
  // Category and subcategories stay 8-bit in this record as well.
  CopyToField16(Config().pluginName, info.name, sizeof info.name / sizeof info.name[0]);
  info.classFlags = kClassFlags;
  CopyToField(kSubCategories, info.subCategories, sizeof info.subCategories);
  CopyToField16(kClassVendor, info.vendor, sizeof info.vendor / sizeof info.vendor[0]);
  CopyToField16(VersionText(Config().version), info.version, sizeof info.version / sizeof info.version[0]);
  CopyToField16(kSdkVersion, info.sdkVersion, sizeof info.sdkVersion / sizeof info.sdkVersion[0]);
}

}  // namespace tarn::vst3
