// SPDX-License-Identifier: LGPL-2.1-or-later
// The attribute query of both reader families: inspects the open movie,
// fills the reader's records and writes the host's outputs.
#pragma once

#include <cstdint>

#include "reader/attribute_records.h"
#include "reader/movie_reader.h"

// The host's outputs. Those for a stream the movie lacks keep the host's values.
struct AttributeOutputs {
  int16_t* audioTrackNumber;
  int16_t* videoTrackNumber;
  int32_t* width;
  int32_t* height;
  double* frameRate;
  int32_t* channels;
  int32_t* sampleRate;
  int32_t* bitsPerSample;
  double* audioSeconds;
  double* videoSeconds;
};

// The player family's query: 0, or -1 when no movie is open, inspecting a
// track failed or memory ran out (outputs written by then stay written). With a null output it
// returns -1 at once and writes nothing.
int32_t reportAttributes(MovieReader& reader, const AttributeOutputs& outputs);
// The decoder family's query, which also copies the video compressor's and
// the sound format's names into the host's two buffers at `codecNames` (each
// skipped when null). A null `codecNames` is a null output.
int32_t reportAttributes(MovieReader& reader, const AttributeOutputs& outputs, char* const* codecNames);
