// SPDX-License-Identifier: LGPL-2.1-or-later
// The description of the sound track's samples: version 1, or version 2 for
// the rates that its 16.16 field cannot hold.
#include <cstring>

#include "quicktime/core/console.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/sound/sound_description.h"
#include "writer/sound_track_writer.h"

namespace {

// The 16.16 rate field holds rates below this; a version 2 description holds the others.
constexpr uint32_t kFirstWideRate = 65536;

// The rate as a 64-bit floating-point number; the version 0 fields hold their
// fixed placeholders. As FFmpeg writes it: uncompressed sound as 'lpcm' with
// the flags of its layout, the bits of one coded sample, and packets of the
// compressed formats as samples of their own (see addConvertedSound), which
// every reader takes.
void fillVersionTwo(SoundDescriptionV2& d, const SoundComponentData& destFormat,
                    const CompressionInfo& destCompression, uint32_t destRateHz) {
  d.descSize = int32_t(sizeof d);
  uint32_t linearFlags = 0;
  const bool linear = qt::linearPcmFlags(destFormat.format, destFormat.sampleSize, linearFlags);
  d.dataFormat = linear ? fourcc("lpcm") : destFormat.format;
  d.formatSpecificFlags = linearFlags;
  d.dataRefIndex = 1;
  d.version = soundDescriptionVersion2;
  d.always3 = 3;
  d.always16 = 16;
  d.alwaysMinus2 = -2;
  d.always65536 = 0x10000;
  d.sizeOfStructOnly = sizeof d;
  d.audioSampleRate = double(destRateHz);
  d.numAudioChannels = uint32_t(destFormat.numChannels);
  d.always7F000000 = 0x7F000000;
  d.constBitsPerChannel = uint32_t(destCompression.bytesPerPacket) * 8 / destCompression.samplesPerPacket;
  d.constBytesPerAudioPacket = destCompression.bytesPerFrame;
  d.constLPCMFramesPerAudioPacket = destCompression.samplesPerPacket;
}

void fillVersionOne(SoundDescriptionV1& d, const SoundComponentData& destFormat,
                    const CompressionInfo& destCompression) {
  d.desc.descSize = int32_t(sizeof d);
  d.desc.dataFormat = destFormat.format;
  d.desc.dataRefIndex = 1;
  d.desc.version = soundDescriptionVersion1;
  d.desc.numChannels = destFormat.numChannels;
  d.desc.sampleSize = destFormat.sampleSize;
  d.desc.sampleRate = destFormat.sampleRate;
  d.samplesPerPacket = destCompression.samplesPerPacket;
  d.bytesPerPacket = destCompression.bytesPerPacket;
  d.bytesPerFrame = destCompression.bytesPerFrame;
  d.bytesPerSample = destCompression.bytesPerSample;
}

}  // namespace

bool SoundTrackWriter::wideRate() const { return destRateHz >= kFirstWideRate; }

bool SoundTrackWriter::makeSoundDescription() {
  const bool wide = wideRate();
  soundDescription = NewHandleClear(Size(wide ? sizeof(SoundDescriptionV2) : sizeof(SoundDescriptionV1)));
  if (!soundDescription) {
    lastError = MemError();
    qt::printDiagnostic("NewPtrClear error");
    return false;
  }
  if (wide) {
    SoundDescriptionV2 d{};
    fillVersionTwo(d, destFormat, destCompression, destRateHz);
    std::memcpy(*soundDescription, &d, sizeof d);
  } else {
    SoundDescriptionV1 d{};
    fillVersionOne(d, destFormat, destCompression);
    std::memcpy(*soundDescription, &d, sizeof d);
  }
  if (compressionParams) {
    lastError = AddSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(soundDescription),
                                             compressionParams, siDecompressionParams);
    if (lastError != noErr) {
      qt::printDiagnostic("NewPtrClear error");
      return false;
    }
  }
  return true;
}
