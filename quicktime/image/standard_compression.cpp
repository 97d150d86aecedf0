// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/standard_compression.h"

#include <cstring>
#include <memory>
#include <new>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/compressor_session.h"
#include "quicktime/memory/memory_manager.h"

// Compresses a sequence of pictures with one encoder, held in the component's record beside the
// settings and two handles. SCCompressSequenceBegin() reads the settings when it opens the
// encoder, so later changes to them wait for the next sequence. It also makes the handles, which
// SCCompressSequenceFrame() refills and lends to the caller. Ending the sequence, beginning
// another or closing the component releases them, so the caller must neither dispose of them nor
// use them afterwards.
struct ComponentRecord {
  SCSpatialSettings spatial{fourcc("jpeg"), anyCodec, 24, codecNormalQuality};
  SCTemporalSettings temporal{codecNormalQuality, 0, 0};
  std::unique_ptr<qt::codecs::VideoEncoder> compressor;
  qt::UniqueHandle description;
  qt::UniqueHandle frameData;
};

namespace {

// The value lies above INT32_MAX; the cast keeps its bits as a negative result.
constexpr ComponentResult badComponentSelector = int32_t(0x80008002);
constexpr long kMotionKeyFrameRate = 24;
constexpr int16_t kNotSync = 1;  // mediaSampleNotSync

// Harmless when nothing is open. SCCompressSequenceFrame() tests only the compressor to see
// whether a sequence runs, so a step that fails after opening it has to clear all three.
void endSequence(ComponentRecord& ci) {
  ci.compressor.reset();
  ci.description.reset();
  ci.frameData.reset();
}

}  // namespace

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
  if (componentType != StandardCompressionType || componentSubType != StandardCompressionSubType) return nullptr;
  return new (std::nothrow) ComponentRecord();
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
  if (!aComponentInstance) return paramErr;
  delete aComponentInstance;
  return noErr;
}

ComponentResult SCDefaultPixMapSettings(ComponentInstance ci, PixMapHandle src, int16_t motion) {
  if (!ci || !src || !*src) return paramErr;
  ci->spatial = {fourcc("jpeg"), anyCodec, 24, codecNormalQuality};
  ci->temporal = {codecNormalQuality, 0, motion ? kMotionKeyFrameRate : 1};
  return noErr;
}

ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void* info) {
  if (!ci || !info) return paramErr;
  // No size comes with the pointer, so info must address a whole record. Its values are taken as
  // they are; the key frame rate is brought into range when a sequence begins.
  if (infoType == scSpatialSettingsType) std::memcpy(&ci->spatial, info, sizeof ci->spatial);
  else if (infoType == scTemporalSettingsType) std::memcpy(&ci->temporal, info, sizeof ci->temporal);
  else return badComponentSelector;
  return noErr;
}

ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void* info) {
  if (!ci || !info) return paramErr;
  if (infoType == scSpatialSettingsType) std::memcpy(info, &ci->spatial, sizeof ci->spatial);
  else if (infoType == scTemporalSettingsType) std::memcpy(info, &ci->temporal, sizeof ci->temporal);
  else return badComponentSelector;
  return noErr;
}

ComponentResult SCCompressSequenceBegin(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                        ImageDescriptionHandle* desc) {
  return qt::guardAllocation([&]() -> OSErr {
    if (!ci || !desc) return paramErr;
    // The old sequence ends before the source is checked, so even a refused call leaves the
    // earlier handles released.
    endSequence(*ci);
    if (const OSErr error = qt::checkCompressionSource(src, srcRect); error != noErr) return error;
    // A negative rate becomes 0, a key frame only at the start. Where long has 64 bits, 3000000000
    // is passed on as 2147483647 instead of wrapping in the cast.
    const long keyFrameRate = ci->temporal.keyFrameRate < 0 ? 0 : ci->temporal.keyFrameRate;
    OSErr error = noErr;
    ci->compressor = qt::openCompressor(src, ci->spatial.codecType, ci->spatial.spatialQuality,
                                        int32_t(keyFrameRate > INT32_MAX ? INT32_MAX : keyFrameRate), error);
    if (!ci->compressor) return error;
    ci->description.reset(NewHandle(0));
    // Sized once for the largest frame, so each frame is copied in without moving or growing the
    // handle.
    ci->frameData.reset(NewHandle(Size(ci->compressor->maxFrameSize())));
    if (!ci->description || !ci->frameData) {
      endSequence(*ci);
      return memFullErr;
    }
    const auto description = reinterpret_cast<ImageDescriptionHandle>(ci->description.get());
    if (const OSErr described = qt::describeFrames(*ci->compressor, 0, description); described != noErr) {
      endSequence(*ci);
      return described;
    }
    *desc = description;
    return noErr;
  });
}

ComponentResult SCCompressSequenceFrame(ComponentInstance ci, PixMapHandle src, const Rect* srcRect, Handle* data,
                                        long* dataSize, int16_t* notSyncFlag) {
  return qt::guardAllocation([&]() -> OSErr {
    if (!ci || !ci->compressor || !data || !dataSize) return paramErr;
    if (const OSErr error = qt::checkCompressionSource(src, srcRect); error != noErr) return error;
    const PixMap& map = **src;
    const qt::codecs::VideoEncoderSettings& settings = ci->compressor->settings();
    // The encoder's size was fixed when the sequence began; a picture of another size needs a new
    // sequence.
    if (map.bounds.right - map.bounds.left != settings.width || map.bounds.bottom - map.bounds.top != settings.height)
      return paramErr;
    qt::codecs::EncodedFrame frame;
    if (const OSErr error = qt::compressPixMap(*ci->compressor, src, frame); error != noErr) return error;
    // The handle holds exactly maxFrameSize() bytes, so a larger frame must be refused before the
    // copy.
    if (frame.size > ci->compressor->maxFrameSize()) return codecErr;
    std::memcpy(*ci->frameData, frame.data, frame.size);
    (**reinterpret_cast<ImageDescriptionHandle>(ci->description.get())).dataSize = int32_t(frame.size);
    *data = ci->frameData.get();
    *dataSize = long(frame.size);
    // The flag is optional, unlike data and dataSize.
    if (notSyncFlag) *notSyncFlag = frame.keyFrame ? 0 : kNotSync;
    return noErr;
  });
}

ComponentResult SCCompressSequenceEnd(ComponentInstance ci) {
  // Ending without a running sequence also gives noErr.
  if (!ci) return paramErr;
  endSequence(*ci);
  return noErr;
}
