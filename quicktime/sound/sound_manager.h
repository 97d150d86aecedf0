// SPDX-License-Identifier: LGPL-2.1-or-later
// The Sound Manager's output channel, as a sink: it accepts the sampled-sound
// commands a reader queues and plays nothing.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/core/result_codes.h"

struct SndCommand {
  uint16_t cmd;
  int16_t param1;
  intptr_t param2;  // a 32-bit value on the 32-bit platform, which holds an address there
};

struct SndChannel;
using SndChannelPtr = SndChannel*;
using SndCallBackUPP = void (*)(SndChannelPtr chan, SndCommand* cmd);

constexpr int16_t sampledSynth = 5;
enum : uint16_t { nullCmd = 0, quietCmd = 3, flushCmd = 4, callBackCmd = 13, scheduledSoundCmd = 52, bufferCmd = 81 };
constexpr uint8_t cmpSH = 0xFE;  // a compressed-sound header
enum : int32_t { kScheduledSoundDoScheduled = 1 << 0, kScheduledSoundDoCallBack = 1 << 1 };

// The sound part of a scheduled sound: a compressed-sound header.
struct CmpSoundHeader {
  uint8_t* samplePtr;
  int32_t numChannels;
  UnsignedFixed sampleRate;
  int32_t loopStart;
  int32_t loopEnd;
  uint8_t encode;
  uint8_t baseFrequency;
  int32_t numFrames;
  uint8_t AIFFSampleRate[10];
  uint8_t* markerChunk;
  OSType format;
  int32_t futureUse2;
  void* stateVars;
  void* leftOverSamples;
  int16_t compressionID;
  int16_t packetSize;
  int16_t snthID;
  int16_t sampleSize;
  uint8_t sampleArea[1];
};

struct ScheduledSoundHeader {
  CmpSoundHeader u;
  int32_t flags;
  int16_t reserved;
  int16_t callBackParam1;
  int32_t callBackParam2;
  TimeValue64 startTime;
  TimeScale startTimeScale;
};

// A channel for `synth` 5 (sampled sound); badChannel for another synthesizer
// or a null pointer.
OSErr SndNewChannel(SndChannelPtr* chan, int16_t synth, int32_t init, SndCallBackUPP userRoutine);
// Accepts the null, quiet, flush, call-back, scheduled-sound and buffer
// commands (a scheduled sound or buffer needs its header); badChannel for a
// null channel, paramErr for anything else.
OSErr SndDoCommand(SndChannelPtr chan, const SndCommand* cmd, bool noWait);
OSErr SndDisposeChannel(SndChannelPtr chan, bool quietNow);

namespace qt {
// Commands a channel accepted, for tests.
uint32_t soundChannelCommandCount(SndChannelPtr chan);
}  // namespace qt
