// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/attribute_query.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "quicktime/core/allocation_guard.h"
#include "reader/media_lengths.h"

namespace {

bool complete(const AttributeOutputs& o) {
  return o.audioTrackNumber && o.videoTrackNumber && o.width && o.height && o.frameRate && o.channels &&
         o.sampleRate && o.bitsPerSample && o.audioSeconds && o.videoSeconds;
}

// Copies a record's name, with its NUL, to the host's buffer when it gave one.
void copyNameToHost(char* buffer, const char (&name)[kTrackNameSize]) {
  if (buffer) std::memcpy(buffer, name, std::strlen(name) + 1);
}

// `codecNames` is null for the player family, which reports no names.
int32_t report(MovieReader& reader, const AttributeOutputs& out, char* const* codecNames) {
  AttributeRecords& records = reader.attributes();
  // Each query starts afresh, so that asking twice gives the same answers.
  reader.clearStatus();
  // Not every call of the inspection records its result; lack of memory in any
  // of them fails the query rather than leaving a wrong answer.
  const uint64_t failuresBefore = qt::allocationFailures();
  reader.readCapabilities(records.capabilities);
  if (reader.readMovieInfo(records.movieInfo) != 0) return -1;
  *out.width = records.movieInfo.width;
  *out.height = records.movieInfo.height;
  records.videoTrackInfo = TrackInfo();
  records.audioTrackInfo = TrackInfo();
  // The host's track numbers are 16-bit: tracks past 32767 are passed over
  // rather than named by a number that wraps.
  const int32_t inspected = std::min<int32_t>(records.movieInfo.trackCount, std::numeric_limits<int16_t>::max());
  for (int32_t number = 1; number <= inspected; ++number) {
    TrackInfo track;
    if (reader.readTrackInfo(track, number) != 0) return -1;
    if (track.kind == VideoTrackKind) {
      records.videoTrackInfo = track;
      *out.videoTrackNumber = int16_t(track.trackNumber);
      if (codecNames) copyNameToHost(codecNames[0], track.codecName);
    } else if (track.kind == SoundTrackKind) {
      records.audioTrackInfo = track;
      *out.audioTrackNumber = int16_t(track.trackNumber);
      *out.channels = track.channels;
      *out.sampleRate = track.sampleRate;
      *out.bitsPerSample = track.bitsPerSample;
      if (codecNames) copyNameToHost(codecNames[1], track.codecName);
    }
  }
  if (qt::allocationFailures() != failuresBefore) return -1;
  const MediaLengths lengths = mediaLengths(records.videoTrackInfo, records.audioTrackInfo);
  *out.frameRate = lengths.frameRate;
  if (lengths.videoSeconds) *out.videoSeconds = *lengths.videoSeconds;
  if (lengths.audioSeconds) *out.audioSeconds = *lengths.audioSeconds;
  reader.markAttributesRead();
  return 0;
}

}  // namespace

int32_t reportAttributes(MovieReader& reader, const AttributeOutputs& outputs) {
  return complete(outputs) ? report(reader, outputs, nullptr) : -1;
}

int32_t reportAttributes(MovieReader& reader, const AttributeOutputs& outputs, char* const* codecNames) {
  return complete(outputs) && codecNames ? report(reader, outputs, codecNames) : -1;
}
