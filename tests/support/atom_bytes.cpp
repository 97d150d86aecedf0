// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/atom_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testatoms {

// Builds and reads QuickTime atoms as plain byte vectors: a big-endian 32-bit size that counts the
// whole atom, a four-character type, then the payload. Larger structures are made from the inside
// out, each finished atom becoming the payload of the next. The search here scans raw bytes rather
// than walking the atom tree, so it finds nested atoms too. It steps back four bytes from the type
// to the size field, so the result can go straight to getU32 or putU32.
size_t atomOffset(const std::vector<uint8_t>& bytes, const char* type) {
  const auto found = std::search(bytes.begin(), bytes.end(), type, type + 4);
  if (found == bytes.end() || found - bytes.begin() < 4)
    throw std::invalid_argument(std::string("no atom ") + type);
  return size_t(found - bytes.begin()) - 4;
}

void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04. An offset too near the
  // end makes at() throw.
  for (size_t i = 0; i < 4; ++i)
    bytes.at(offset + i) = uint8_t(value >> (24 - 8 * i));
}

uint32_t getU32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value = (value << 8) | bytes.at(offset + i);
  return value;
}

std::vector<uint8_t> u32Bytes(uint32_t value) {
  std::vector<uint8_t> bytes(4);
  putU32(bytes, 0, value);
  return bytes;
}

std::vector<uint8_t> makeAtom(const char* type, const std::vector<uint8_t>& payload) {
  // The size includes the 8 header bytes: a payload of 3 bytes gives 11.
  std::vector<uint8_t> atom = u32Bytes(uint32_t(8 + payload.size()));
  atom.insert(atom.end(), type, type + 4);
  atom.insert(atom.end(), payload.begin(), payload.end());
  return atom;
}

std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  // `size` goes in as the worst-case room and comes back as the length really used, which the
  // resize then trims to.
  if (compress(out.data(), &size, bytes.data(), uLong(bytes.size())) != Z_OK)
    throw std::runtime_error("compress failed");
  out.resize(size);
  return out;
}

std::vector<uint8_t> makeCompressedMovie(const char* algorithm, uint32_t statedSize,
                                         const std::vector<uint8_t>& stream) {
  const std::vector<uint8_t> dcom = makeAtom("dcom", std::vector<uint8_t>(algorithm, algorithm + 4));
  // The stated size is written as given and never compared with the stream, so a test can state a
  // wrong one.
  const std::vector<uint8_t> cmvd = makeAtom("cmvd", concat({u32Bytes(statedSize), stream}));
  return makeAtom("moov", makeAtom("cmov", concat({dcom, cmvd})));
}

std::vector<uint8_t> compressMovie(const std::vector<uint8_t>& resource) {
  return makeCompressedMovie("zlib", uint32_t(resource.size()), zlibCompress(resource));
}

std::vector<uint8_t> withCompressedMovie(const std::vector<uint8_t>& file) {
  const size_t moovAt = atomOffset(file, "moov");
  // The size field must reach exactly to the end: a 'moov' at 100 in a 400-byte file must say 300.
  // With nothing behind it, replacing it moves no other byte, and file offsets into the earlier
  // data stay true.
  if (moovAt >= file.size() || getU32(file, moovAt) != file.size() - moovAt) return {};
  const auto moov = file.begin() + std::ptrdiff_t(moovAt);
  return concat({std::vector<uint8_t>(file.begin(), moov), compressMovie(std::vector<uint8_t>(moov, file.end()))});
}

VideoSampleEntry videoFieldsUnlikeDefaults() {
  VideoSampleEntry video;
  video.version = 1;
  video.revisionLevel = 2;
  video.vendor = fourcc("FFMP");
  video.temporalQuality = 0x200;
  video.spatialQuality = 0x400;
  video.width = 190;
  video.height = 240;
  video.horizontalResolution = 1;
  video.verticalResolution = 2;
  video.dataSize = 3;
  video.frameCount = 2;
  video.compressorName = "Photo - JPEG";
  video.depth = 40;
  video.colorTableId = 0;
  video.extensions = {0, 0, 0, 10, 'f', 'i', 'e', 'l', 2, 6};
  return video;
}

SoundSampleEntry soundFieldsUnlikeDefaults() {
  SoundSampleEntry sound;
  sound.revisionLevel = 1;
  sound.vendor = fourcc("appl");
  sound.channels = 1;
  sound.sampleSize = 8;
  sound.compressionId = -1;
  sound.packetSize = 2;
  // Fixed point with 16 fraction bits: 22254 + 35747/65536, about 22254.545.
  sound.sampleRate = 22254u << 16 | 0x8BA3;
  sound.samplesPerPacket = 64;
  sound.bytesPerPacket = 34;
  sound.bytesPerFrame = 68;
  sound.bytesPerSample = 2;
  sound.sizeOfStructOnly = 80;
  sound.audioSampleRate = 96000.5;
  sound.numAudioChannels = 6;
  sound.constBitsPerChannel = 24;
  sound.formatSpecificFlags = 0xC;
  sound.constBytesPerAudioPacket = 18;
  sound.constLPCMFramesPerAudioPacket = 1;
  sound.extensions = {0, 0, 0, 8, 0, 0, 0, 0};
  return sound;
}

}  // namespace testatoms
