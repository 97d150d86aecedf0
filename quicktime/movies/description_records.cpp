// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/description_records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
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

// The fixed record at the start of `record`, and the bytes after it up to its size field.
template <class Fields>
bool splitRecord(const uint8_t* record, size_t size, Fields& fields, std::vector<uint8_t>& rest) {
  if (size < sizeof fields) return false;
  std::memcpy(&fields, record, sizeof fields);
  int32_t declared = 0;
  std::memcpy(&declared, record, sizeof declared);
  if (declared < int32_t(sizeof fields) || size_t(declared) > size) return false;
  rest.assign(record + sizeof fields, record + declared);
  return true;
}

template <class Body>
bool storeBody(Body& body, SampleDescriptionEntry& entry) {
  AtomWriter writer;
  AtomBuffer buffer(writer);
  if (!body.readWrite(buffer) || writer.size() != body.computeSize()) return false;
  entry.body = writer.take();
  return true;
}

OSErr videoEntry(const uint8_t* record, size_t size, SampleDescriptionEntry& entry) {
  ImageDescription d;
  VideoSampleEntry v;
  if (!splitRecord(record, size, d, v.extensions)) return badImageDescription;
  entry.format = d.cType;
  entry.dataReferenceIndex = uint16_t(d.dataRefIndex);
  v.version = uint16_t(d.version);
  v.revisionLevel = uint16_t(d.revisionLevel);
  v.vendor = d.vendor;
  v.temporalQuality = d.temporalQuality;
  v.spatialQuality = d.spatialQuality;
  v.width = uint16_t(d.width);
  v.height = uint16_t(d.height);
  v.horizontalResolution = d.hRes;
  v.verticalResolution = d.vRes;
  v.dataSize = 0;  // one frame's size, which a stored description does not keep
  v.frameCount = uint16_t(d.frameCount);
  v.compressorName.assign(reinterpret_cast<const char*>(d.name + 1), std::min<size_t>(d.name[0], sizeof d.name - 1));
  v.depth = d.depth;
  v.colorTableId = d.clutID;
  return storeBody(v, entry) ? noErr : badImageDescription;
}

template <class Record>
void takeSoundHeader(const Record& r, SampleDescriptionEntry& entry, SoundSampleEntry& s) {
  entry.format = r.dataFormat;
  entry.dataReferenceIndex = uint16_t(r.dataRefIndex);
  s.version = uint16_t(r.version);
  s.revisionLevel = uint16_t(r.revlevel);
  s.vendor = r.vendor;
}

void takeVersion0(const SoundDescription& r, SampleDescriptionEntry& entry, SoundSampleEntry& s) {
  takeSoundHeader(r, entry, s);
  s.channels = uint16_t(r.numChannels);
  s.sampleSize = uint16_t(r.sampleSize);
  s.compressionId = r.compressionID;
  s.packetSize = uint16_t(r.packetSize);
  s.sampleRate = r.sampleRate;
}

bool soundFields(const uint8_t* record, size_t size, SampleDescriptionEntry& entry, SoundSampleEntry& s) {
  SoundDescription v0;
  if (size < sizeof v0) return false;
  std::memcpy(&v0, record, sizeof v0);
  if (v0.version == soundDescriptionVersion0) {
    if (!splitRecord(record, size, v0, s.extensions)) return false;
    takeVersion0(v0, entry, s);
    return true;
  }
  if (v0.version == soundDescriptionVersion1) {
    SoundDescriptionV1 v1;
    if (!splitRecord(record, size, v1, s.extensions)) return false;
    takeVersion0(v1.desc, entry, s);
    s.samplesPerPacket = v1.samplesPerPacket;
    s.bytesPerPacket = v1.bytesPerPacket;
    s.bytesPerFrame = v1.bytesPerFrame;
    s.bytesPerSample = v1.bytesPerSample;
    return true;
  }
  SoundDescriptionV2 v2;
  if (v0.version != soundDescriptionVersion2 || !splitRecord(record, size, v2, s.extensions)) return false;
  takeSoundHeader(v2, entry, s);
  s.channels = uint16_t(v2.always3);
  s.sampleSize = uint16_t(v2.always16);
  s.compressionId = v2.alwaysMinus2;
  s.packetSize = uint16_t(v2.always0);
  s.sampleRate = v2.always65536;
  s.sizeOfStructOnly = sizeof(SoundDescriptionV2);
  s.audioSampleRate = v2.audioSampleRate;
  s.numAudioChannels = v2.numAudioChannels;
  s.constBitsPerChannel = v2.constBitsPerChannel;
  s.formatSpecificFlags = v2.formatSpecificFlags;
  s.constBytesPerAudioPacket = v2.constBytesPerAudioPacket;
  s.constLPCMFramesPerAudioPacket = v2.constLPCMFramesPerAudioPacket;
  return true;
}

OSErr soundEntry(const uint8_t* record, size_t size, SampleDescriptionEntry& entry) {
  SoundSampleEntry s;
  return soundFields(record, size, entry, s) && storeBody(s, entry) ? noErr : invalidSampleDescription;
}

}  // namespace

namespace qt {

OSErr descriptionEntry(FourCharCode mediaType, const uint8_t* record, size_t size, SampleDescriptionEntry& entry) {
  entry = SampleDescriptionEntry();
  if (mediaType == fourcc("vide")) return videoEntry(record, size, entry);
  if (mediaType == fourcc("soun")) return soundEntry(record, size, entry);
  SampleDescription d;
  if (!splitRecord(record, size, d, entry.body)) return invalidSampleDescription;
  entry.format = d.dataFormat;
  entry.dataReferenceIndex = uint16_t(d.dataRefIndex);
  return noErr;
}

OSErr descriptionRecord(FourCharCode mediaType, const SampleDescriptionEntry& entry, std::vector<uint8_t>& record) {
  if (mediaType == fourcc("vide")) return videoRecord(entry, record);
  if (mediaType == fourcc("soun")) return soundRecord(entry, record);
  SampleDescription d{};
  fillHeader(d, entry);
  return assemble(d, entry.body, record);
}

}  // namespace qt
