// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/sample_description.h"

#include <algorithm>

#include "quicktime/file/atom_buffer.h"

namespace {

// Reads and writes sample descriptions through one readWrite per structure, so the order of the
// calls is the order of the fields in the file for both directions. An entry is first taken as a
// format, a data reference index and raw body bytes; once the media type is known,
// parseVideoSampleEntry or parseSoundSampleEntry turns that body into typed fields. Whatever
// follows the fixed fields stays as raw bytes in extensions, which findExtensionAtom can search
// when they hold atoms.
constexpr size_t kEntryHeaderSize = 16;  // size, format, 6 reserved, data reference index
constexpr size_t kCompressorNameField = 32;
// Where version 2 sound fields end, counted from the start of the entry.
constexpr uint32_t kSoundV2End = 72;
constexpr uint32_t kSoundV2Marker = 0x7F000000;

// A length-prefixed string in a zero-padded field of fixed size.
bool countedString(AtomBuffer& buf, std::string& text, size_t fieldSize) {
  std::vector<uint8_t> field;
  if (buf.reading()) {
    RCHECK(buf.bytes(field, fieldSize));
    // The count byte comes from the file, so it is capped by the field: in a 32-byte field a
    // stored 200 gives the 31 characters that are there.
    const size_t count = std::min<size_t>(field[0], fieldSize - 1);
    text.assign(field.begin() + 1, field.begin() + 1 + count);
    return true;
  }
  const size_t count = std::min(text.size(), fieldSize - 1);
  // The zero fill pads a short text; a 40-character one is cut to 31, and the count byte then says
  // 31.
  field.assign(fieldSize, 0);
  field[0] = uint8_t(count);
  std::copy_n(text.begin(), count, field.begin() + 1);
  return buf.bytes(field, fieldSize);
}

template <typename Body>
bool parseBody(const SampleDescriptionEntry& entry, Body& out) {
  // Starting from defaults keeps values of an earlier parse out of fields that this entry's
  // version does not store.
  out = Body();
  return readPayload(AtomReader(entry.body.data(), entry.body.size()), out);
}

}  // namespace

bool SampleDescriptionAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags));
  return buf.table(entries, kEntryHeaderSize, [&](SampleDescriptionEntry& e) {
    return buf.sequentialChild(e.format, [&](AtomBuffer& entry) {
      return entry.reserved(6) && entry.u16(e.dataReferenceIndex) && entry.rest(e.body);
    });
  });
}

bool VideoSampleEntry::readWrite(AtomBuffer& buf) {
  return buf.u16(version) && buf.u16(revisionLevel) && buf.u32(vendor) && buf.u32(temporalQuality) &&
         buf.u32(spatialQuality) && buf.u16(width) && buf.u16(height) && buf.s32(horizontalResolution) &&
         buf.s32(verticalResolution) && buf.u32(dataSize) && buf.u16(frameCount) &&
         countedString(buf, compressorName, kCompressorNameField) && buf.s16(depth) && buf.s16(colorTableId) &&
         buf.rest(extensions);
}

bool SoundSampleEntry::readWrite(AtomBuffer& buf) {
  RCHECK(buf.u16(version) && version <= 2 && buf.u16(revisionLevel) && buf.u32(vendor) && buf.u16(channels) &&
         buf.u16(sampleSize) && buf.s16(compressionId) && buf.u16(packetSize) && buf.u32(sampleRate));
  if (version == 1)
    RCHECK(buf.u32(samplesPerPacket) && buf.u32(bytesPerPacket) && buf.u32(bytesPerFrame) && buf.u32(bytesPerSample));
  // The size is checked before 72 is subtracted from it, since a smaller one would wrap to a huge
  // gap; a size of 80 leaves 8 reserved bytes.
  if (version == 2) {
    uint32_t marker = kSoundV2Marker;
    // The extensions start where sizeOfStructOnly says, which may leave a gap after the fields.
    RCHECK(buf.u32(sizeOfStructOnly) && sizeOfStructOnly >= kSoundV2End && buf.f64(audioSampleRate) &&
           buf.u32(numAudioChannels) && buf.u32(marker) && buf.u32(constBitsPerChannel) &&
           buf.u32(formatSpecificFlags) && buf.u32(constBytesPerAudioPacket) &&
           buf.u32(constLPCMFramesPerAudioPacket) && buf.reserved(sizeOfStructOnly - kSoundV2End));
  }
  return buf.rest(extensions);
}

bool parseVideoSampleEntry(const SampleDescriptionEntry& entry, VideoSampleEntry& out) {
  return parseBody(entry, out);
}

bool parseSoundSampleEntry(const SampleDescriptionEntry& entry, SoundSampleEntry& out) {
  return parseBody(entry, out);
}

std::optional<AtomReader> findExtensionAtom(AtomReader atoms, FourCharCode type) {
  while (!atoms.atEnd()) {
    AtomHeader header;
    AtomReader payload;
    if (!atoms.readChild(header, payload))
      return std::nullopt;
    if (header.type == type)
      return payload;
  }
  return std::nullopt;
}
