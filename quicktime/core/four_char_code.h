// SPDX-License-Identifier: LGPL-2.1-or-later
// Four-character codes: the first character is the most significant byte.
#pragma once

#include <cstdint>
#include <string>

#include "quicktime/core/mac_types.h"

constexpr FourCharCode fourcc(const char (&text)[5]) {
  return (FourCharCode(uint8_t(text[0])) << 24) | (FourCharCode(uint8_t(text[1])) << 16) |
         (FourCharCode(uint8_t(text[2])) << 8) | FourCharCode(uint8_t(text[3]));
}

// Printable form for messages and tools; bytes outside ASCII print as '.'.
std::string fourccToText(FourCharCode code);
