// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/core/four_char_code.h"

std::string fourccToText(FourCharCode code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const auto c = char((code >> (24 - 8 * i)) & 0xFF);
    // Bytes from 0x80 up become '.' whether char is signed or not: 0x71740001 gives "qt..".
    text[size_t(i)] = (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  return text;
}
