// SPDX-License-Identifier: LGPL-2.1-or-later
// Opens arbitrary bytes as a movie file through a reader and, when the open
// succeeds, runs the attribute query on it, as a host's init and GetAttr do;
// then starts the streams and makes the first requests of a decode pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/attribute_query.h"
#include "reader/reader_family.h"
#include "tests/fuzz/scratch_movie.h"

namespace {

// A few requests of a pass, the library choosing the stream; pictures too
// large to keep the fuzzer fast leave the video out.
void decodeFewRequests(ReaderFamily& family, int32_t width, int32_t height) {
  constexpr int64_t kMaxPixels = 1 << 20;
  constexpr int kRequests = 12;
  const bool video = width > 0 && height > 0 && int64_t(width) * height <= kMaxPixels;
  if (startStreams(family, (video ? QTPLUGIN_STREAM_VIDEO : 0) | QTPLUGIN_STREAM_AUDIO) == 0) {
    const size_t frameBytes = video ? size_t(QTPLUGIN_FRAME_BYTES(width, height)) : 0;
    std::vector<uint8_t> memory(std::max<size_t>(frameBytes, QTPLUGIN_SOUND_BLOCK_BYTES_8BIT));
    uint8_t* buffer = memory.data();
    for (int i = 0; i < kRequests; ++i) {
      int32_t size = 0, track = 0;
      uint64_t start = 0, end = 0;
      if (decodeNext(family, ReaderFamilyKind::player, {&buffer, &size, &track, &start, &end}, 0) == 17) break;
    }
  }
  stopStreams(family, QTPLUGIN_STREAM_BOTH);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzing::writeScratch(data, size)) return 0;
  ReaderFamily family;
  MovieReader& reader = family.reader;
  if (reader.openMovie(fuzzing::scratchPath().c_str()) == 0) {
    int16_t audioTrack = 0, videoTrack = 0;
    int32_t width = 0, height = 0, channels = 0, sampleRate = 0, bitsPerSample = 0;
    double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
    char videoName[QTPLUGIN_CODEC_NAME_SIZE] = "", audioName[QTPLUGIN_CODEC_NAME_SIZE] = "";
    char* names[2] = {videoName, audioName};
    if (reportAttributes(reader,
                         {&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &sampleRate,
                          &bitsPerSample, &audioSeconds, &videoSeconds},
                         names) == 0)
      decodeFewRequests(family, width, height);
  }
  releaseFamily(family);
  return 0;
}
