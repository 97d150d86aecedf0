// SPDX-License-Identifier: LGPL-2.1-or-later
// MD5 (RFC 1321), for the frame checksums that FFmpeg's framemd5 format prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The digest of `size` bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(const uint8_t* data, size_t size);
