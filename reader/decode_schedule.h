// Starting, stopping and scheduling the two streams of a reader family: each
// decode request serves the stream whose clock lags, or the one asked for.
#pragma once

#include <cstdint>

class MovieReader;

// The clock of a stream that has ended or was not started: above every real time.
constexpr uint64_t EndOfStreamTime = 0x0FFFFFFFFFFFFFFF;

struct DecodeSchedule {
  uint64_t videoNextTime = 0;  // µs: start of the last frame delivered
  uint64_t audioNextTime = 0;  // µs: end of the last block delivered
  int32_t videoEnded = 0;
  int32_t audioEnded = 0;
  int32_t frameIndex = 0;  // video requests made in this pass
  bool running = false;    // between a successful start and stop or release
  bool videoStopped = false;
  bool audioStopped = false;
};

enum class ReaderFamilyKind { decoder, player };

constexpr int32_t kVideoStream = 1;
constexpr int32_t kAudioStream = 16;
constexpr int32_t kBothStreams = kVideoStream | kAudioStream;

// Starts the streams selected in `streams` that the movie has, after the
// attribute query; each successful start begins a new pass. 0, or -1 when a
// stream fails to start, when no query came before, or when a started
// stream's time scale is 0.
int32_t startStreams(MovieReader& reader, int32_t streams);
// Stops the streams selected in `streams` that the movie has; they serve
// nothing more, and once both are stopped decode is outside a pass. Always 0.
int32_t stopStreams(MovieReader& reader, int32_t streams);

struct DecodeOutputs {
  uint8_t* const* buffer;
  int32_t* size;
  int32_t* track;
  uint64_t* start;
  uint64_t* end;
};

// One request: the decoder family's result is 1 once both streams have ended,
// else 0; the player family's names the ended streams (16, 1, 17), else 0, or
// the stream's own -1. Outside a pass, or with a null output, -1 and nothing written.
int32_t decodeNext(MovieReader& reader, ReaderFamilyKind family, const DecodeOutputs& out, int32_t request);
