// SPDX-License-Identifier: LGPL-2.1-or-later
// Starting, stopping and scheduling the two streams of a reader family: each
// decode request serves the stream whose clock lags, or the one asked for.
#pragma once

#include <cstdint>

#include "reader/attribute_records.h"
#include "reader/stream_source.h"

struct ReaderFamily;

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
  // The movie's sound did not start (no decoder reads it, or its decoder
  // refused it): the pass runs as for a movie without sound.
  bool soundUnplayable = false;
};

enum class ReaderFamilyKind { decoder, player };

// Starts the streams selected in `streams` (QTPLUGIN_STREAM_VIDEO and
// QTPLUGIN_STREAM_AUDIO bits) that the family's movie has, after the
// attribute query; each successful start begins a new pass. Sound that fails
// to start is no sound stream. 0, or -1 when the video fails to start, when
// no query came before, or when a started stream's time scale is 0.
int32_t startStreams(ReaderFamily& family, int32_t streams);
// Stops the streams selected in `streams` that the movie has; they serve
// nothing more, and once both are stopped decode is outside a pass. Always 0.
int32_t stopStreams(ReaderFamily& family, int32_t streams);
// Closes the family's movie, releasing its streams; decode is then outside a pass. Always 0.
int32_t releaseFamily(ReaderFamily& family);

struct DecodeOutputs {
  uint8_t* const* buffer;
  int32_t* size;
  int32_t* track;
  uint64_t* start;
  uint64_t* end;
};

// One request: the decoder family's result is 1 once both streams have ended,
// else 0; the player family's names the ended streams (16, 1, 17), else 0.
// A request that serves a stream delivers a unit of it or ends it, so that
// every pass ends. Outside a pass, or with a null output, -1 and nothing written.
int32_t decodeNext(ReaderFamily& family, ReaderFamilyKind kind, const DecodeOutputs& out, int32_t request);
// The same request served from `source`, on the schedule and records of its family.
int32_t decodeNext(DecodeSchedule& schedule, const AttributeRecords& records, StreamSource& source,
                   ReaderFamilyKind family, const DecodeOutputs& out, int32_t request);
