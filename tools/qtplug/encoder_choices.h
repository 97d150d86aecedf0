// SPDX-License-Identifier: LGPL-2.1-or-later
// What qtplug encode and transcode choose for the encoder family: the host's
// codec numbers, formats given by code or number, timing and sound blocks.
#pragma once

#include <cstdint>
#include <string>

#include "tools/plugin_loader/plugin_exports.h"

constexpr int32_t kDirectPath = 1;
constexpr int32_t kSequencePath = 2;
constexpr uint32_t kPlanar420 = QTPLUGIN_FOURCC('y', '4', '2', '0');
constexpr uint32_t kHostPcm = QTPLUGIN_FOURCC('N', 'O', 'N', 'E');

// The host's video numbers and what the library calls them.
struct HostCodec {
  int32_t number;
  const char* name;
};
constexpr HostCodec kVideoCodecs[] = {
    {4, "H.261"},       {5, "H.263"},           {12, "Motion JPEG A"}, {13, "Motion JPEG B"},
    {14, "Photo JPEG"}, {17, "uncompressed RGB"}, {26, "Sorenson Video"}, {27, "Sorenson Video 3"},
    {54, "Cinepak"},    {1001, "MPEG-4 video"},
};

// The sound formats the encoder is asked for: the host's numbers (-1 for a
// format that only its code names), the sample size it takes, and how it
// stores the sound it is given.
struct HostSoundFormat {
  int32_t number;
  const char* code;
  const char* name;
  int32_t bits;
  const char* rule;
};
constexpr HostSoundFormat kSoundFormats[] = {
    {76, "twos", "big-endian PCM", 16, "an 8-bit WAV as 8 bits, any other as 16"},
    {75, "sowt", "little-endian PCM", 16, "16 bits"},
    {-1, "raw ", "offset-binary PCM", 8, "8 bits, from an 8-bit WAV only"},
    {-1, "NONE", "the host's PCM", 16, "as 'twos'"},
    {81, "ulaw", "mu-law", 16, "8 bits a sample, from 16"},
    {82, "alaw", "A-law", 16, "8 bits a sample, from 16"},
    {-1, "ima4", "IMA 4:1 ADPCM", 16, "4 bits a sample, in packets of 64 frames (the last one filled out); 1 or 2 channels"},
    {32, "MAC3", "MACE 3:1", 16,
     "8 bits played, 2 bytes a channel for 6 frames (the last filled out), 1 or 2 channels"},
    {33, "MAC6", "MACE 6:1", 16,
     "8 bits played, 1 byte a channel for 6 frames (the last filled out), 1 or 2 channels"},
    {1000, "QDM2", "QDesign Music 2", 16,
     "lossy, 1024 frames a packet of 512 bytes a channel (the last filled out), 1 or 2 channels"},
};

std::string fourccText(uint32_t code);

// The host number of a codec given by number or by its code; false when the table has neither.
bool findCodec(const PluginExports& plugin, const std::string& text, int32_t& number);

// The sound format given by its code or the host's number; false for a number not in the table.
bool findSoundFormat(const PluginExports& plugin, const std::string& text, uint32_t& code);

// Frames of one sound block: a tenth of a second, or a little less when that
// divides the sound into whole blocks, so that its length stays to the frame
// (the exports take whole blocks only; a last short one is filled with silence).
uint32_t blockFramesFor(uint64_t frames, int rate);

// Time scale and frame duration from a frame rate: both must fit 32 bits.
void timingFor(int64_t numerator, int64_t denominator, int32_t& timeScale, int32_t& frameDuration);
