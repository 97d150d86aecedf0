// SPDX-License-Identifier: LGPL-2.1-or-later
// The compressed movie resource: a 'cmov' atom inside 'moov'.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/atom_reader.h"

// The most bytes an inflated movie resource may have.
constexpr uint32_t kMaxInflatedMovieSize = 64 << 20;

// Inflates the payload of a 'cmov' atom: 'dcom' names the algorithm ('zlib'),
// 'cmvd' holds the inflated size (u32) and then the zlib stream, which must
// inflate to exactly that size. Returns noErr or badPublicMovieAtom.
[[nodiscard]] OSErr inflateCompressedMovie(AtomReader cmov, std::vector<uint8_t>& movie);
