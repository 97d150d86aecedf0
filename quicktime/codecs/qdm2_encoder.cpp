// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/qdm2_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "quicktime/codecs/qdm2_bits.h"
#include "quicktime/codecs/qdm2_levels.h"
#include "quicktime/codecs/qdm2_quantisers.h"
#include "quicktime/core/four_char_code.h"

namespace qt::codecs {
namespace {

using namespace qdm2;

// The decoder picks its finest quantisers and envelope from the bit rate the
// configuration gives, above these (one channel, two): it reads the rate
// for nothing else.
constexpr uint32_t kFinestRate[Qdm2Encoder::kMaxChannels] = {40 * 2240 + 1, 48 * 2240 + 1};
// Sub-packet kinds: the envelope's coefficients 1 on, its first and the
// adjustments, the subbands below 8, the others; and the packet's own header.
constexpr uint8_t kEnvelope = 9, kAdjustments = 10, kLowBands = 11, kCheckedPacket = 2;
// Zero bytes after each sub-packet's bits: the decoder wants some bits left
// before it reads a value, and plays noise where they are not.
constexpr int kSlack = 3;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void putAtom(std::vector<uint8_t>& out, uint32_t type, std::initializer_list<uint32_t> fields) {
  put32(out, uint32_t(8 + 4 * fields.size()));
  put32(out, type);
  for (const uint32_t f : fields) put32(out, f);
}

// One channel's packet in subbands: [slot][band].
using Bands = float[kSlots][kSubbands];
static_assert(SubbandAnalysis::kLowBands == kSubbands, "the analysis gives the subbands coded");

struct Channel {
  Bands bands;
  ChannelLevels levels;
  float level(int band, int slot) const { return levelOf(levels.index[band][slot / (kSlots / kEighths)]); }
};

// The index each subband and eighth plays closest at.
void chooseWants(const Bands& bands, int wants[kSubbands][kEighths]) {
  constexpr int kRun = kSlots / kEighths;
  int peaks[kSubbands][kEighths];
  for (int b = 0; b < kSubbands; ++b)
    for (int e = 0; e < kEighths; ++e) {
      float peak = 0, samples[kRun];
      for (int i = 0; i < kRun; ++i) samples[i] = bands[e * kRun + i][b], peak = std::max(peak, std::fabs(samples[i]));
      peaks[b][e] = peakIndex(peak);
      if (quantiserOf(b) == Quantiser::differential) continue;
      // A level under the peak may clip a few samples and quantise the rest finer.
      double best = HUGE_VAL;
      for (int i = std::max(peaks[b][e] - 4, 0); i <= std::min(peaks[b][e] + 1, kTopIndex); ++i) {
        const double error = quantisingError(samples, kRun, levelOf(i));
        if (error < best) best = error, wants[b][e] = i;
      }
    }
  // The differential quantiser's steps are bounded: a level above the peak
  // may follow a fast subband closer. One choice for the whole subband.
  for (int b = 0; b < kSubbands && quantiserOf(b) == Quantiser::differential; ++b) {
    double best = HUGE_VAL;
    for (int offset = -2; offset <= 6; ++offset) {
      float targets[kSlots], weights[kSlots];
      for (int t = 0; t < kSlots; ++t) {
        const float l = levelOf(std::clamp(peaks[b][t / kRun] + offset, 0, kTopIndex));
        weights[t] = l * l;
        targets[t] = bands[t][b] / l;
      }
      const double error = differentialError(targets, weights);
      if (error < best) {
        best = error;
        for (int e = 0; e < kEighths; ++e) wants[b][e] = std::clamp(peaks[b][e] + offset, 0, kTopIndex);
      }
    }
  }
}

void appendSubPacket(std::vector<uint8_t>& out, uint8_t type, std::vector<uint8_t>& body) {
  body.resize(body.size() + kSlack, 0);
  const bool wide = body.size() > 0xff;
  const uint8_t header[] = {uint8_t(wide ? type | 0x80 : type), uint8_t(wide ? body.size() >> 8 : body.size()),
                            uint8_t(body.size())};
  const size_t headerBytes = wide ? 3 : 2, at = out.size();
  out.resize(at + headerBytes + body.size());
  std::memcpy(out.data() + at, header, headerBytes);
  std::memcpy(out.data() + at + headerBytes, body.data(), body.size());
}

void writeEnvelope(const Channel* channels, int count, std::vector<uint8_t>& out) {
  BitWriter bits(out);
  for (int c = 1; c < kCoefficients; ++c)
    for (int ch = 0; ch < count; ++ch) writeCoefficients(bits, channels[ch].levels.coefficients[c]);
  bits.flush();
}

void writeAdjustments(const Channel* channels, int count, std::vector<uint8_t>& out) {
  BitWriter bits(out);
  for (int ch = 0; ch < count; ++ch) writeCoefficients(bits, channels[ch].levels.coefficients[0]);
  // No finer adjustment of the eighths' groups of eight samples: a zero bit each.
  constexpr int kFineGroups = 1;
  for (int i = 0; i < kFineGroups * count * kEighths; ++i) bits.put(0, 1);
  for (int b = 0; b < kHighLevels; ++b)
    for (int ch = 0; ch < count; ++ch) highLevelCodes().write(bits, channels[ch].levels.high[b]);
  for (int b = 0; b < kMidLevels; ++b)
    for (int ch = 0; ch < count; ++ch)
      for (int e = 0; e < kEighths; ++e) midLevelCodes().write(bits, channels[ch].levels.mid[b][e]);
  bits.flush();
}

void writeBands(const Channel* channels, int count, BitWriter& bits) {
  float targets[kSlots], weights[kSlots];
  for (int b = 0; b < kSubbands; ++b) {
    for (int ch = 0; ch < count; ++ch) {
      for (int t = 0; t < kSlots; ++t) {
        const float l = channels[ch].level(b, t);
        weights[t] = l * l;
        targets[t] = l > 0 ? channels[ch].bands[t][b] / l : 0;
      }
      writeSamples(bits, quantiserOf(b), targets, weights);
    }
  }
  bits.flush();
}

}  // namespace

std::vector<uint8_t> Qdm2Encoder::configuration() const {
  const uint32_t packet = packetBytes();
  // In 32 bits, as the field holds it, whatever the rate.
  const uint64_t own = std::min<uint64_t>(uint64_t(packet) * 8 * rate_ / kFramesPerPacket, UINT32_MAX);
  const uint32_t rate = std::max(uint32_t(own), kFinestRate[channels_ - 1]);
  std::vector<uint8_t> out;
  putAtom(out, fourcc("frma"), {fourcc("QDM2")});
  // Its version, channels, rate, bit rate, frames a packet, of each of its 16
  // parts (also the size of the decoder's transform), and bytes a packet.
  putAtom(out, fourcc("QDCA"), {1, uint32_t(channels_), rate_, rate, kFramesPerPacket, kFramesPerPacket / 16, packet});
  // Tuning values the decoder does not read, as QuickTime's encoder wrote them.
  putAtom(out, fourcc("QDCP"), {0x3F800000, 0, 0x3F800000, 0x3F800000, 27, 8, 0});
  put32(out, 8);
  put32(out, 0);
  return out;
}

void Qdm2Encoder::encodePacket(const int16_t* frames, uint8_t* out) {
  Channel channels[kMaxChannels];
  // The filter bank runs at four times the rate: each frame four times as
  // loud, as the last of its four samples.
  constexpr int kFramesPerSlot = SubbandAnalysis::kFrames;
  for (int ch = 0; ch < channels_; ++ch)
    for (int t = 0; t < kSlots; ++t) {
      float loud[kFramesPerSlot];
      for (int f = 0; f < kFramesPerSlot; ++f)
        loud[f] = 4.0f * frames[(size_t(t) * kFramesPerSlot + size_t(f)) * size_t(channels_) + size_t(ch)];
      analysis_[ch].analyse(loud, channels[ch].bands[t]);
    }
  int wants[kMaxChannels][kSubbands][kEighths];
  for (int ch = 0; ch < channels_; ++ch) chooseWants(channels[ch].bands, wants[ch]);
  std::vector<uint8_t> body, sub;
  // Coarser levels cost fewer bits: raised until the packet holds it all.
  for (int raise = 0; raise <= kTopIndex; ++raise) {
    for (int ch = 0; ch < channels_; ++ch) {
      int raised[kSubbands][kEighths];
      for (int b = 0; b < kSubbands; ++b)
        for (int e = 0; e < kEighths; ++e) raised[b][e] = std::min(wants[ch][b][e] + raise, kTopIndex);
      channels[ch].levels = chooseLevels(raised);
    }
    body.assign(2, 0);  // the checksum's place
    sub.clear();
    writeEnvelope(channels, channels_, sub);
    appendSubPacket(body, kEnvelope, sub);
    sub.clear();
    writeAdjustments(channels, channels_, sub);
    appendSubPacket(body, kAdjustments, sub);
    sub.clear();
    {
      BitWriter bits(sub);
      bits.put(8, 13);  // above 3: the subbands take the quantisers of their table
      writeBands(channels, channels_, bits);
    }
    appendSubPacket(body, kLowBands, sub);
    if (body.size() + 3 <= packetBytes()) break;
  }
  const uint32_t size = packetBytes();
  std::memset(out, 0, size);
  out[0] = kCheckedPacket | 0x80;
  out[1] = uint8_t(body.size() >> 8);
  out[2] = uint8_t(body.size());
  std::memcpy(out + 3, body.data(), std::min<size_t>(body.size(), size - 3));
  // The checksum: the sum of the packet's other bytes, high byte first.
  uint32_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += out[i];
  out[3] = uint8_t(sum >> 8);
  out[4] = uint8_t(sum);
}

void Qdm2Encoder::encode(const int16_t* frames, uint32_t packets, uint8_t* out) {
  for (uint32_t p = 0; p < packets; ++p)
    encodePacket(frames + size_t(p) * kFramesPerPacket * size_t(channels_), out + size_t(p) * packetBytes());
}

}  // namespace qt::codecs
