#pragma once
// Text building for crash reports. A crash report may be written inside a
// signal handler, where printf-style formatting and allocation are not
// allowed; this fixed buffer only copies and converts digits, and silently
// cuts what does not fit.

#include <cstddef>
#include <cstdint>

namespace tarn::platform {

template <size_t Capacity>
class SignalSafeText {
  static_assert(Capacity >= 2, "room for one character and the terminator");

 public:
  SignalSafeText() { mText[0] = '\0'; }

  SignalSafeText& Add(const char* text) {
    if (text == nullptr) return *this;
    while (*text != '\0' && mSize + 1 < Capacity) mText[mSize++] = *text++;
    mText[mSize] = '\0';
    return *this;
  }

  SignalSafeText& Add(const char* text, size_t length) {
    for (size_t i = 0; i < length && text[i] != '\0' && mSize + 1 < Capacity; ++i) mText[mSize++] = text[i];
    mText[mSize] = '\0';
    return *this;
  }

  // Decimal, with at least minDigits digits (zeros in front).
  SignalSafeText& AddDecimal(long long value, int minDigits = 1) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0 && count < 20);
    while (count < minDigits && count < 20) digits[count++] = '0';
    if (negative) AddChar('-');
    while (count > 0) AddChar(digits[--count]);
    return *this;
  }

  // "0x" followed by exactly `digits` lower-case hexadecimal digits.
  SignalSafeText& AddHex(uint64_t value, int digits = 16) {
    Add("0x");
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) AddChar("0123456789abcdef"[(value >> shift) & 0xF]);
    return *this;
  }

  SignalSafeText& AddChar(char c) {
    if (mSize + 1 < Capacity) {
      mText[mSize++] = c;
      mText[mSize] = '\0';
    }
    return *this;
  }

  const char* Text() const { return mText; }
  size_t Size() const { return mSize; }

 private:
  char mText[Capacity];
  size_t mSize = 0;
};

}  // namespace tarn::platform
