// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's parameters: plain assignments, under the conditions each
// setter has. A track takes them when it starts (see track_parameters.h).
#include "writer/movie_writer.h"

// The setters store requests for a later start of a track and switch video or sound by the values
// they check. A zero in one of those switches the medium off and leaves its stored request as it
// was.
void MovieWriter::setVideoSize(int32_t newWidth, int32_t newHeight) {
  videoEnabled = newWidth != 0 && newHeight != 0;
  if (!videoEnabled) return;
  videoRequest.width = newWidth;
  videoRequest.height = newHeight;
}

void MovieWriter::setVideoTiming(int32_t newFrameDuration, int32_t newTimeScale, OSType newInputFormat,
                                 OSType newCodecType) {
  // The latest call decides the switch: after setVideoSize(0, 0), a timing of 1001 and 30000
  // switches video on again, with the size stored before.
  videoEnabled = newFrameDuration != 0 && newTimeScale != 0;
  if (!videoEnabled) return;
  videoRequest.frameDuration = newFrameDuration;
  videoRequest.timeScale = newTimeScale;
  videoRequest.inputFormat = newInputFormat;
  videoRequest.codecType = newCodecType;
}

void MovieWriter::setSoundSource(int32_t channels, int32_t rate, int32_t sampleSize) {
  // A usable source does not switch sound on; that is left to setSoundDestination, which therefore
  // has to be called as well.
  if (channels == 0 || rate == 0) {
    audioEnabled = false;
    return;
  }
  soundRequest.source = {channels, rate, sampleSize};
}

void MovieWriter::setSoundDestination(int32_t channels, int32_t rate, int32_t sampleSize) {
  audioEnabled = channels != 0 && rate != 0;
  if (!audioEnabled) return;
  soundRequest.dest = {channels, rate, sampleSize};
}

void MovieWriter::setSoundFormats(OSType sourceCode, OSType destinationCode) {
  soundRequest.sourceFormat = sourceCode;
  soundRequest.destFormat = destinationCode;
}

void MovieWriter::setParameters(int32_t newWidth, int32_t newHeight, int32_t newFrameDuration, int32_t newTimeScale,
                                OSType newInputFormat, OSType newCodecType, int32_t srcChannels, int32_t srcRate,
                                int32_t srcSampleSize, OSType srcFormat, int32_t dstChannels, int32_t dstRate,
                                int32_t dstSampleSize, OSType dstFormat) {
  videoEnabled = newWidth != 0 && newHeight != 0;
  if (videoEnabled)
    videoRequest = {newWidth, newHeight, newFrameDuration, newTimeScale, newInputFormat, newCodecType};
  // Video is already stored by now, so a zero rate switches off sound alone. With both rates set,
  // audioEnabled keeps its earlier value.
  if (srcRate == 0 || dstRate == 0) {
    audioEnabled = false;
    return;
  }
  soundRequest = {{srcChannels, srcRate, srcSampleSize}, {dstChannels, dstRate, dstSampleSize}, srcFormat, dstFormat};
}
