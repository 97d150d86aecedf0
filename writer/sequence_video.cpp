// SPDX-License-Identifier: LGPL-2.1-or-later
// The sequence path: the Standard Compression component compresses the
// frames as a sequence and says which are key frames.
#include <algorithm>
#include <limits>

#include "quicktime/core/console.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "writer/video_track_writer.h"

namespace {

constexpr int16_t kMotionSequence = 1;
constexpr Size kImageDescriptionSize = 86;

}  // namespace

int32_t VideoTrackWriter::beginSequenceVideo() {
  compressor = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
  if (!compressor) {
    qt::printDiagnostic("myComponent error\n");
    return -1;
  }
  if (!makeFrameWorld()) return -1;
  SCDefaultPixMapSettings(compressor, framePixMap, kMotionSequence);
  // Whole frames a second in 16.16, in 64 bits: from 32768 a second it no longer fits, and holds the most it can.
  const int64_t frameRate = int64_t(timeScale / frameDuration) * 65536;
  temporalSettings.frameRate = Fixed(std::min<int64_t>(frameRate, std::numeric_limits<Fixed>::max()));
  SCSetInfo(compressor, scTemporalSettingsType, &temporalSettings);
  SCGetInfo(compressor, scSpatialSettingsType, &spatialSettings);
  spatialSettings.codecType = codecType;
  SCSetInfo(compressor, scSpatialSettingsType, &spatialSettings);
  SCGetInfo(compressor, scTemporalSettingsType, &temporalSettings);
  qt::UniqueHandle placeholder(NewHandle(kImageDescriptionSize));
  if (!placeholder) {
    qt::printDiagnostic("imageDesc error\n");
    return -1;
  }
  // The component hands back its own description, which it keeps; the placeholder goes.
  imageDescription = reinterpret_cast<ImageDescriptionHandle>(placeholder.get());
  lastError = OSErr(SCCompressSequenceBegin(compressor, framePixMap, nullptr, &imageDescription));
  if (lastError != noErr) {
    imageDescription = nullptr;
    qt::printDiagnostic("SCCompressSequenceBegin error\n");
    return -1;
  }
  takePort();
  return 0;
}

int32_t VideoTrackWriter::addSequenceFrame(const uint8_t* frame, int32_t* bytesOut) {
  // Only 'y420' frames can be converted; beginSequenceVideo refused any other format.
  convertFrame(frame);
  Handle data = nullptr;
  long size = 0;
  int16_t notSync = 0;
  lastError = OSErr(SCCompressSequenceFrame(compressor, framePixMap, &bounds, &data, &size, &notSync));
  if (lastError != noErr) {
    qt::printDiagnostic("SCCompressSequenceFrame error\n");
    return -1;
  }
  *bytesOut = int32_t(size);
  lastError = AddMediaSample(videoMedia, data, 0, size, frameDuration,
                             reinterpret_cast<SampleDescriptionHandle>(imageDescription), 1, notSync, nullptr);
  if (lastError != noErr) {
    qt::printDiagnostic("AddMediaSample error\n");
    return -1;
  }
  addSampleBytes(size);
  return 0;
}

int32_t VideoTrackWriter::endSequenceVideo() {
  SCCompressSequenceEnd(compressor);
  // The component's description went with the sequence.
  imageDescription = nullptr;
  lastError = EndMediaEdits(videoMedia);
  // The stream ends here whatever follows: its buffers and the port go back now.
  restorePort();
  releaseVideoBuffers();
  if (lastError != noErr) {
    qt::printDiagnostic("EndMediaEdits error\n");
    return -1;
  }
  lastError = InsertMediaIntoTrack(videoTrack, 0, 0, GetMediaDuration(videoMedia), kFixedOne);
  // Reported like the direct path's: a movie without the track it was told of is no success.
  if (lastError != noErr) {
    qt::printDiagnostic("InsertMediaIntoTrack error\n");
    return -1;
  }
  return 0;
}
