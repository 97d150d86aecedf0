// SPDX-License-Identifier: LGPL-2.1-or-later
// The direct path: each frame compressed on its own, every one a key frame.
#include "quicktime/core/console.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/image_compression.h"
#include "quicktime/memory/memory_manager.h"
#include "writer/video_track_writer.h"

// One set of buffers serves the whole track: they are made here, and each frame is converted,
// compressed into the same handle and added to the media before the next one overwrites it. Ending
// gives the port back, releases the buffers and then inserts the media into the track.
int32_t VideoTrackWriter::beginDirectVideo() {
  if (!makeFrameWorld()) return -1;
  long maxSize = 0;
  lastError = GetMaxCompressionSize(framePixMap, &bounds, 0, codecNormalQuality, codecType, anyCodec, &maxSize);
  if (lastError != noErr) {
    qt::printDiagnostic("GetMaxCompressionSize error");
    return -1;
  }
  compressedData = NewHandle(Size(maxSize));
  lastError = MemError();
  if (lastError != noErr) {
    qt::printDiagnostic("NewHandle error");
    return -1;
  }
  // compressedPtr is taken once and used for every frame, so the block must not move while the
  // track is written.
  HLock(compressedData);
  compressedPtr = *compressedData;
  imageDescription = reinterpret_cast<ImageDescriptionHandle>(NewHandle(4));  // the compressor resizes it
  lastError = MemError();
  if (lastError != noErr) {
    qt::printDiagnostic("NewHandle error");
    return -1;
  }
  takePort();
  return 0;
}

int32_t VideoTrackWriter::addDirectFrame(const uint8_t* frame, int32_t* bytesOut) {
  lastError = noErr;
  if (inputFormat != fourcc("y420")) {
    qt::printDiagnostic("not support the format of the input data.");
    return -1;
  }
  convertFrame(frame);
  lastError = CompressImage(framePixMap, &bounds, codecNormalQuality, codecType, imageDescription, compressedPtr);
  if (lastError != noErr) {
    qt::printDiagnostic("CompressImage error");
    return -1;
  }
  // The handle keeps its maximum size; the compressor reports in the description how many bytes
  // this frame really took, and just those are added.
  const long size = (**imageDescription).dataSize;
  *bytesOut = int32_t(size);
  // One sample with flags of 0, thus not marked as depending on other frames: a key frame.
  lastError = AddMediaSample(videoMedia, compressedData, 0, size, frameDuration,
                             reinterpret_cast<SampleDescriptionHandle>(imageDescription), 1, 0, nullptr);
  if (lastError != noErr) {
    qt::printDiagnostic("AddMediaSample error");
    return -1;
  }
  addSampleBytes(size);
  return 0;
}

int32_t VideoTrackWriter::endDirectVideo() {
  lastError = noErr;
  restorePort();
  releaseVideoBuffers();
  return insertEditedMedia(videoTrack, videoMedia);
}
