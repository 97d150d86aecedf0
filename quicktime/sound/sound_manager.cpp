// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/sound/sound_manager.h"

#include <new>

#include "quicktime/core/result_codes.h"

// Keeps one heap record per channel, from SndNewChannel to SndDisposeChannel, and counts the
// commands it accepts; the callback is stored but not called here.
struct SndChannel {
  SndCallBackUPP userRoutine = nullptr;
  uint32_t commands = 0;
};

// Clears the caller's pointer before the later checks, so a refused synthesizer or failed
// allocation leaves null, which the other calls answer with badChannel.
OSErr SndNewChannel(SndChannelPtr* chan, int16_t synth, int32_t, SndCallBackUPP userRoutine) {
  if (!chan) return badChannel;
  *chan = nullptr;
  if (synth != sampledSynth) return badChannel;
  auto* channel = new (std::nothrow) SndChannel;
  if (!channel) return memFullErr;
  channel->userRoutine = userRoutine;
  *chan = channel;
  return noErr;
}

OSErr SndDoCommand(SndChannelPtr chan, const SndCommand* cmd, bool) {
  if (!chan) return badChannel;
  if (!cmd) return paramErr;
  switch (cmd->cmd) {
    case scheduledSoundCmd:
    case bufferCmd:
      // Only tested against zero; the header itself is not read.
      if (cmd->param2 == 0) return paramErr;
      break;
    case nullCmd:
    case quietCmd:
    case flushCmd:
    case callBackCmd: break;
    default: return paramErr;
  }
  // Refused commands have returned above and are not counted.
  ++chan->commands;
  return noErr;
}

OSErr SndDisposeChannel(SndChannelPtr chan, bool) {
  if (!chan) return badChannel;
  delete chan;
  return noErr;
}

namespace qt {
uint32_t soundChannelCommandCount(SndChannelPtr chan) { return chan ? chan->commands : 0; }
}  // namespace qt
