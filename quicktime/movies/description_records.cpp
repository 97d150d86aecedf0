#include "quicktime/movies/description_records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/image_description.h"
#include "quicktime/movies/movies.h"
#include "quicktime/sound/sound_description.h"

namespace {

constexpr size_t kMaxRecord = size_t(std::numeric_limits<int32_t>::max());

// The fixed record followed by `rest`. Every description starts with its
// size, the whole record's, which this fills in.
template <class Fields>
OSErr assemble(const Fields& fields, const std::vector<uint8_t>& rest, std::vector<uint8_t>& record) {
  if (rest.size() > kMaxRecord - sizeof fields) return memFullErr;
  const int32_t size = int32_t(sizeof fields + rest.size());
  record.resize(sizeof fields);
  std::memcpy(record.data(), &fields, sizeof fields);
  std::memcpy(record.data(), &size, sizeof size);
  record.insert(record.end(), rest.begin(), rest.end());
  return noErr;
}

template <class Record>
void fillHeader(Record& r, const SampleDescriptionEntry& entry) {
  r.dataFormat = entry.format;
  r.resvd1 = 0;
  r.resvd2 = 0;
  r.dataRefIndex = int16_t(entry.dataReferenceIndex);
}

OSErr videoRecord(const SampleDescriptionEntry& entry, std::vector<uint8_t>& record) {
  VideoSampleEntry v;
  if (!parseVideoSampleEntry(entry, v)) return badImageDescription;
  ImageDescription d{};
  d.cType = entry.format;
  d.dataRefIndex = int16_t(entry.dataReferenceIndex);
  d.version = int16_t(v.version);
  d.revisionLevel = int16_t(v.revisionLevel);
  d.vendor = v.vendor;
  d.temporalQuality = v.temporalQuality;
  d.spatialQuality = v.spatialQuality;
  d.width = int16_t(v.width);
  d.height = int16_t(v.height);
  d.hRes = v.horizontalResolution;
  d.vRes = v.verticalResolution;
  d.dataSize = int32_t(v.dataSize);
  d.frameCount = int16_t(v.frameCount);
  const size_t nameLength = std::min(v.compressorName.size(), sizeof d.name - 1);
  d.name[0] = uint8_t(nameLength);
  std::memcpy(d.name + 1, v.compressorName.data(), nameLength);
  d.depth = v.depth;
  d.clutID = v.colorTableId;
  return assemble(d, v.extensions, record);
}

template <class Record>
void fillSoundHeader(Record& r, const SampleDescriptionEntry& entry, const SoundSampleEntry& s) {
  fillHeader(r, entry);
  r.version = int16_t(s.version);
  r.revlevel = int16_t(s.revisionLevel);
  r.vendor = s.vendor;
}

void fillVersion0(SoundDescription& r, const SampleDescriptionEntry& entry, const SoundSampleEntry& s) {
  fillSoundHeader(r, entry, s);
  r.numChannels = int16_t(s.channels);
  r.sampleSize = int16_t(s.sampleSize);
  r.compressionID = s.compressionId;
  r.packetSize = int16_t(s.packetSize);
  r.sampleRate = s.sampleRate;
}

OSErr soundRecord(const SampleDescriptionEntry& entry, std::vector<uint8_t>& record) {
  SoundSampleEntry s;
  if (!parseSoundSampleEntry(entry, s)) return invalidSampleDescription;
  if (s.version == soundDescriptionVersion0) {
    SoundDescription d{};
    fillVersion0(d, entry, s);
    return assemble(d, s.extensions, record);
  }
  if (s.version == soundDescriptionVersion1) {
    SoundDescriptionV1 d{};
    fillVersion0(d.desc, entry, s);
    d.samplesPerPacket = s.samplesPerPacket;
    d.bytesPerPacket = s.bytesPerPacket;
    d.bytesPerFrame = s.bytesPerFrame;
    d.bytesPerSample = s.bytesPerSample;
    return assemble(d, s.extensions, record);
  }
  SoundDescriptionV2 d{};
  fillSoundHeader(d, entry, s);
  d.always3 = int16_t(s.channels);
  d.always16 = int16_t(s.sampleSize);
  d.alwaysMinus2 = s.compressionId;
  d.always0 = int16_t(s.packetSize);
  d.always65536 = s.sampleRate;
  d.sizeOfStructOnly = sizeof(SoundDescriptionV2);
  d.audioSampleRate = s.audioSampleRate;
  d.numAudioChannels = s.numAudioChannels;
  d.always7F000000 = 0x7F000000;
  d.constBitsPerChannel = s.constBitsPerChannel;
  d.formatSpecificFlags = s.formatSpecificFlags;
  d.constBytesPerAudioPacket = s.constBytesPerAudioPacket;
  d.constLPCMFramesPerAudioPacket = s.constLPCMFramesPerAudioPacket;
  return assemble(d, s.extensions, record);
}

}  // namespace

namespace qt {

OSErr descriptionRecord(FourCharCode mediaType, const SampleDescriptionEntry& entry, std::vector<uint8_t>& record) {
  if (mediaType == fourcc("vide")) return videoRecord(entry, record);
  if (mediaType == fourcc("soun")) return soundRecord(entry, record);
  SampleDescription d{};
  fillHeader(d, entry);
  return assemble(d, entry.body, record);
}

}  // namespace qt
