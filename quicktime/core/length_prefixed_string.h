// SPDX-License-Identifier: LGPL-2.1-or-later
// Copies between C strings and length-prefixed strings (a count byte, then up
// to 255 characters, no terminator), the form QuickTime takes names in.
#pragma once

#include <cstdlib>
#include <memory>

// Strings from the C heap; null when it has no memory left.
struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};
using CString = std::unique_ptr<char, FreeDeleter>;
using LengthPrefixedString = std::unique_ptr<unsigned char, FreeDeleter>;
// The first 255 characters at most of `text`, length-prefixed; null for null.
LengthPrefixedString copyToLengthPrefixed(const char* text);
// The counted characters of `text` and a NUL; null for null.
CString copyToCString(const unsigned char* text);
