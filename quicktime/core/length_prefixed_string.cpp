// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/core/length_prefixed_string.h"

#include <cstring>

// Both copies take the count plus one byte, for the length in front or the NUL behind; a failed
// malloc also gives null.
LengthPrefixedString copyToLengthPrefixed(const char* text) {
  if (!text) return nullptr;
  // The cap keeps the count within its byte: 300 characters are cut to 255.
  const size_t count = strnlen(text, 255);
  LengthPrefixedString copy(static_cast<unsigned char*>(std::malloc(count + 1)));
  if (!copy) return nullptr;
  copy.get()[0] = uint8_t(count);
  std::memcpy(copy.get() + 1, text, count);
  return copy;
}

CString copyToCString(const unsigned char* text) {
  if (!text) return nullptr;
  const size_t count = text[0];
  CString copy(static_cast<char*>(std::malloc(count + 1)));
  if (!copy) return nullptr;
  std::memcpy(copy.get(), text + 1, count);
  copy.get()[count] = '\0';
  return copy;
}
