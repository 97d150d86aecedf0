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
  MovieWriter writer;
  bool videoEnabled = false;
  bool audioEnabled = false;
  int32_t audioBlockFrames = 0;
};

extern ReaderFamily decoderFamily;
extern ReaderFamily playerFamily;
extern EncoderFamily encoderFamily;
