// The three instances behind the exports, with their families' state.
#pragma once

#include <cstdint>

#include "reader/attribute_records.h"
#include "reader/movie_reader.h"
#include "writer/movie_writer.h"

struct ReaderFamily {
  MovieReader reader;
  AttributeRecords attributes;  // capabilities, movieInfo, videoTrackInfo, audioTrackInfo
};

struct EncoderFamily {
  MovieWriter writer;  // with the family's switches and block length
};

extern ReaderFamily decoderFamily;
extern ReaderFamily playerFamily;
extern EncoderFamily encoderFamily;
