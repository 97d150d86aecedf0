// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/description_records.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/image/image_description.h"
#include "quicktime/movies/movies.h"
#include "quicktime/sound/sound_description.h"

namespace {

constexpr size_t kMaxRecord = size_t(std::numeric_limits<int32_t>::max());
constexpr int32_t kSoundV2Marker = 0x7F000000;

// One field's value in the form of the other side's field.
template <class From, class To>
void convert(const From& from, To& to) {
  to = To(from);
}

// The compressor's name: length-prefixed in the record, plain text in the entry.
void convert(const std::string& from, Str31& to) {
  const size_t count = std::min(from.size(), sizeof to - 1);
  std::fill(std::begin(to), std::end(to), 0);
  to[0] = uint8_t(count);
  std::copy_n(from.begin(), count, to + 1);
}

void convert(const Str31& from, std::string& to) {
  to.assign(reinterpret_cast<const char*>(from + 1), std::min<size_t>(from[0], sizeof from - 1));
}

// The two directions a field map runs in. `field` pairs a record's field with
// the entry's; `recordOnly` is a record field that the stored entry does not
// keep, which a record takes from `value` and an entry leaves at its default;
// `fixed` is a field that either side holds at `value`, whatever the other
// says. Records are packed to their stored layout, so their fields are copied
// as bytes rather than bound to references, which could be misaligned.
struct ToRecord {
  template <class Record, class Field, class Entry>
  void field(Record& record, Field Record::*member, const Entry& entry) const {
    Field value;
    convert(entry, value);
    std::memcpy(&(record.*member), &value, sizeof value);
  }
  template <class Record, class Field, class Value>
  void recordOnly(Record& record, Field Record::*member, const Value& value) const {
    field(record, member, value);
  }
  template <class Record, class Field, class Entry, class Value>
  void fixed(Record& record, Field Record::*member, const Entry&, const Value& value) const {
    field(record, member, value);
  }
};

struct ToEntry {
  template <class Record, class Field, class Entry>
  void field(const Record& record, Field Record::*member, Entry& entry) const {
    Field value;
    std::memcpy(&value, &(record.*member), sizeof value);
    convert(value, entry);
  }
  template <class Record, class Field, class Value>
  void recordOnly(const Record&, Field Record::*, const Value&) const {}
  template <class Record, class Field, class Entry, class Value>
  void fixed(const Record&, Field Record::*, Entry& entry, const Value& value) const {
    convert(value, entry);
  }
};

// The field maps: each field of a record beside the field of the stored entry
// (`entry`, its header, and `body`, its typed form) that it stands for.
template <class Record, class Entry, class To>
void headerFields(Record& r, Entry& entry, const To& to) {
  to.field(r, &Record::dataFormat, entry.format);
  to.field(r, &Record::dataRefIndex, entry.dataReferenceIndex);
}

template <class Entry, class Body, class To>
void fields(ImageDescription& r, Entry& entry, Body& body, const To& to) {
  using R = ImageDescription;
  to.field(r, &R::cType, entry.format);
  to.field(r, &R::dataRefIndex, entry.dataReferenceIndex);
  to.field(r, &R::version, body.version);
  to.field(r, &R::revisionLevel, body.revisionLevel);
  to.field(r, &R::vendor, body.vendor);
  to.field(r, &R::temporalQuality, body.temporalQuality);
  to.field(r, &R::spatialQuality, body.spatialQuality);
  to.field(r, &R::width, body.width);
  to.field(r, &R::height, body.height);
  to.field(r, &R::hRes, body.horizontalResolution);
  to.field(r, &R::vRes, body.verticalResolution);
  to.recordOnly(r, &R::dataSize, body.dataSize);  // one frame's size, which a stored description does not keep
  to.field(r, &R::frameCount, body.frameCount);
  to.field(r, &R::name, body.compressorName);
  to.field(r, &R::depth, body.depth);
  to.field(r, &R::clutID, body.colorTableId);
}

template <class Entry, class Body, class To>
void fields(SoundDescription& r, Entry& entry, Body& body, const To& to) {
  using R = SoundDescription;
  headerFields(r, entry, to);
  to.field(r, &R::version, body.version);
  to.field(r, &R::revlevel, body.revisionLevel);
  to.field(r, &R::vendor, body.vendor);
  to.field(r, &R::numChannels, body.channels);
  to.field(r, &R::sampleSize, body.sampleSize);
  to.field(r, &R::compressionID, body.compressionId);
  to.field(r, &R::packetSize, body.packetSize);
  to.field(r, &R::sampleRate, body.sampleRate);
}

template <class Entry, class Body, class To>
void fields(SoundDescriptionV1& r, Entry& entry, Body& body, const To& to) {
  using R = SoundDescriptionV1;
  fields(r.desc, entry, body, to);
  to.field(r, &R::samplesPerPacket, body.samplesPerPacket);
  to.field(r, &R::bytesPerPacket, body.bytesPerPacket);
  to.field(r, &R::bytesPerFrame, body.bytesPerFrame);
  to.field(r, &R::bytesPerSample, body.bytesPerSample);
}

template <class Entry, class Body, class To>
void fields(SoundDescriptionV2& r, Entry& entry, Body& body, const To& to) {
  using R = SoundDescriptionV2;
  // Version 0's fields, at the same places under other names (version 2 keeps
  // placeholders in those that describe the format).
  static_assert(offsetof(R, sizeOfStructOnly) == sizeof(SoundDescription), "version 2 starts as version 0");
  SoundDescription first;
  std::memcpy(&first, &r, sizeof first);
  fields(first, entry, body, to);
  std::memcpy(&r, &first, sizeof first);
  // The extensions follow the fields directly, wherever the stored entry had them.
  to.fixed(r, &R::sizeOfStructOnly, body.sizeOfStructOnly, uint32_t(sizeof(SoundDescriptionV2)));
  to.field(r, &R::audioSampleRate, body.audioSampleRate);
  to.field(r, &R::numAudioChannels, body.numAudioChannels);
  to.recordOnly(r, &R::always7F000000, kSoundV2Marker);
  to.field(r, &R::constBitsPerChannel, body.constBitsPerChannel);
  to.field(r, &R::formatSpecificFlags, body.formatSpecificFlags);
  to.field(r, &R::constBytesPerAudioPacket, body.constBytesPerAudioPacket);
  to.field(r, &R::constLPCMFramesPerAudioPacket, body.constLPCMFramesPerAudioPacket);
}

// The fixed record followed by `rest`. Every description starts with its
// size, the whole record's, which this fills in.
template <class Fields>
OSErr assemble(const Fields& fields, const std::vector<uint8_t>& rest, std::vector<uint8_t>& record) {
  // Subtracting from the limit keeps the comparison from wrapping, which adding to a huge
  // rest.size() could do. Nothing has been written to `record` yet, so a refusal leaves it as it
  // was.
  if (rest.size() > kMaxRecord - sizeof fields) return memFullErr;
  const int32_t size = int32_t(sizeof fields + rest.size());
  record.resize(sizeof fields);
  std::memcpy(record.data(), &fields, sizeof fields);
  // Overwrites the first four bytes of the copied struct, so a struct passed here must begin with
  // its 32-bit size. A 72-byte struct with 20 bytes of `rest` gets 92.
  std::memcpy(record.data(), &size, sizeof size);
  record.insert(record.end(), rest.begin(), rest.end());
  return noErr;
}

// The fixed record at the start of `record`, and the bytes after it up to its size field.
template <class Fields>
bool splitRecord(const uint8_t* record, size_t size, Fields& fields, std::vector<uint8_t>& rest) {
  // Must come before the copies below, which read this many bytes whatever the record claims.
  if (size < sizeof fields) return false;
  std::memcpy(&fields, record, sizeof fields);
  int32_t declared = 0;
  std::memcpy(&declared, record, sizeof declared);
  // The first test also rejects negative sizes, so the cast in the second cannot turn one into a
  // huge number. With a 72-byte struct, a declared 92 and a `size` of 100, `rest` gets 20 bytes
  // and the last 8 are ignored.
  if (declared < int32_t(sizeof fields) || size_t(declared) > size) return false;
  rest.assign(record + sizeof fields, record + declared);
  return true;
}

// A record of type Record for the entry whose typed body is `body`.
template <class Record, class Body>
OSErr recordFrom(const SampleDescriptionEntry& entry, const Body& body, std::vector<uint8_t>& record) {
  Record r{};
  fields(r, entry, body, ToRecord());
  return assemble(r, body.extensions, record);
}

// The entry for a record of type Record, its body stored as `Body` writes it.
template <class Record, class Body>
bool entryFrom(const uint8_t* record, size_t size, SampleDescriptionEntry& entry) {
  Record r;
  Body body;
  if (!splitRecord(record, size, r, body.extensions)) return false;
  fields(r, entry, body, ToEntry());
  AtomWriter writer;
  AtomBuffer buffer(writer);
  if (!body.readWrite(buffer)) return false;
  entry.body = writer.take();
  return true;
}

OSErr videoRecord(const SampleDescriptionEntry& entry, std::vector<uint8_t>& record) {
  VideoSampleEntry v;
  if (!parseVideoSampleEntry(entry, v)) return badImageDescription;
  return recordFrom<ImageDescription>(entry, v, record);
}

OSErr soundRecord(const SampleDescriptionEntry& entry, std::vector<uint8_t>& record) {
  SoundSampleEntry s;
  if (!parseSoundSampleEntry(entry, s)) return invalidSampleDescription;
  if (s.version == soundDescriptionVersion0) return recordFrom<SoundDescription>(entry, s, record);
  if (s.version == soundDescriptionVersion1) return recordFrom<SoundDescriptionV1>(entry, s, record);
  return recordFrom<SoundDescriptionV2>(entry, s, record);
}

OSErr videoEntry(const uint8_t* record, size_t size, SampleDescriptionEntry& entry) {
  return entryFrom<ImageDescription, VideoSampleEntry>(record, size, entry) ? noErr : badImageDescription;
}

bool soundEntryFrom(const uint8_t* record, size_t size, SampleDescriptionEntry& entry) {
  SoundDescription v0;
  if (size < sizeof v0) return false;
  std::memcpy(&v0, record, sizeof v0);
  if (v0.version == soundDescriptionVersion0) return entryFrom<SoundDescription, SoundSampleEntry>(record, size, entry);
  if (v0.version == soundDescriptionVersion1)
    return entryFrom<SoundDescriptionV1, SoundSampleEntry>(record, size, entry);
  return v0.version == soundDescriptionVersion2 && entryFrom<SoundDescriptionV2, SoundSampleEntry>(record, size, entry);
}

}  // namespace

namespace qt {

OSErr descriptionEntry(FourCharCode mediaType, const uint8_t* record, size_t size, SampleDescriptionEntry& entry) {
  entry = SampleDescriptionEntry();
  if (mediaType == fourcc("vide")) return videoEntry(record, size, entry);
  if (mediaType == fourcc("soun")) return soundEntryFrom(record, size, entry) ? noErr : invalidSampleDescription;
  SampleDescription d;
  if (!splitRecord(record, size, d, entry.body)) return invalidSampleDescription;
  headerFields(d, entry, ToEntry());
  return noErr;
}

OSErr descriptionRecord(FourCharCode mediaType, const SampleDescriptionEntry& entry, std::vector<uint8_t>& record) {
  if (mediaType == fourcc("vide")) return videoRecord(entry, record);
  if (mediaType == fourcc("soun")) return soundRecord(entry, record);
  SampleDescription d{};
  headerFields(d, entry, ToRecord());
  return assemble(d, entry.body, record);
}

}  // namespace qt
