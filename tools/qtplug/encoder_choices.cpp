// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/encoder_choices.h"

#include <cstdlib>

// The highest byte is the first character: 0x74776F73 gives "twos".
std::string fourccText(uint32_t code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

namespace {

// A four-character code from its text; shorter texts end in spaces ("raw").
bool parseFourcc(const std::string& text, uint32_t& code) {
  if (text.empty() || text.size() > 4) return false;
  const std::string padded = text + std::string(4 - text.size(), ' ');
  code = QTPLUGIN_FOURCC(padded[0], padded[1], padded[2], padded[3]);
  return true;
}

}  // namespace

bool findSoundFormat(const PluginExports& plugin, const std::string& text, uint32_t& code) {
  char* end = nullptr;
  const long asNumber = std::strtol(text.c_str(), &end, 10);
  // Only a text that is a number to its last character counts as one: "76" is looked up, "76a" is
  // read as a code. A code is accepted even if the table lacks it.
  if (text.empty() || *end != '\0') return parseFourcc(text, code);
  for (const HostSoundFormat& format : kSoundFormats) {
    // Rows without a host number hold -1, and this test keeps the text "-1" from matching them.
    if (format.number >= 0 && format.number == asNumber) {
      code = plugin.encoderAudioFormat(format.number);
      return true;
    }
  }
  return false;
}

uint32_t blockFramesFor(uint64_t frames, int rate) {
  const uint32_t tenth = uint32_t(rate / 10 > 0 ? rate / 10 : 1);
  // For 44000 frames at 44100 Hz the search starts at 4410 and stops at 4400, ten whole blocks.
  // The test against zero matters at tiny rates, where tenth / 4 is 0 and the remainder would
  // divide by zero.
  for (uint32_t candidate = tenth; candidate >= tenth / 4 && candidate > 0; --candidate)
    if (frames % candidate == 0) return candidate;
  return tenth;
}

bool findCodec(const PluginExports& plugin, const std::string& text, int32_t& number) {
  char* end = nullptr;
  const long asNumber = std::strtol(text.c_str(), &end, 10);
  uint32_t code = 0;
  const bool isNumber = !text.empty() && *end == '\0';
  if (!isNumber && !parseFourcc(text, code)) return false;
  for (const HostCodec& codec : kVideoCodecs) {
    // A code is compared with what the library answers for each number, so the first matching row
    // wins.
    if (isNumber ? codec.number == asNumber : plugin.encoderVideoFormat(codec.number) == code) {
      number = codec.number;
      return true;
    }
  }
  return false;
}

void timingFor(int64_t numerator, int64_t denominator, int32_t& timeScale, int32_t& frameDuration) {
  // Halving both keeps the ratio, apart from rounding: 6000000000/200000000 ends as
  // 1500000000/50000000, still 30.
  while (numerator > INT32_MAX || denominator > INT32_MAX) {
    numerator /= 2;
    denominator /= 2;
  }
  timeScale = int32_t(numerator > 0 ? numerator : 25);
  frameDuration = int32_t(denominator > 0 ? denominator : 1);
}
