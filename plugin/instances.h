// SPDX-License-Identifier: LGPL-2.1-or-later
// The three instances behind the exports.
#pragma once

#include "reader/movie_reader.h"
#include "writer/movie_writer.h"

extern MovieReader decoderReader;
extern MovieReader playerReader;
extern MovieWriter encoderWriter;
