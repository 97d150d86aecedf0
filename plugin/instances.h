// SPDX-License-Identifier: LGPL-2.1-or-later
// The three instances behind the exports.
#pragma once

#include "reader/reader_family.h"
#include "writer/movie_writer.h"

extern ReaderFamily decoderFamily;
extern ReaderFamily playerFamily;
extern MovieWriter encoderWriter;
