/*
 * Compresses packed 4:2:2 pictures one at a time through libavcodec, or converts them to RGB for
 * 'raw '. open() checks the type and size, then builds a Session that holds the settings, the
 * table row, the FFmpeg objects and the reused buffers. Each encode() unpacks the picture into
 * planes, goes through libswscale where the encoder wants something other than 4:2:0, and sends
 * one frame for one packet. The result points into the session's own packet or rawPicture, so the
 * next encode() overwrites it. A null context is what marks a 'raw ' session throughout.
 */
#include "quicktime/codecs/video_encoder.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavutil/log.h>
}

#include "quicktime/codecs/codec_threads.h"
#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/motion_jpeg_a.h"
#include "quicktime/codecs/packed_422_planes.h"
#include "quicktime/codecs/video_encoder_table.h"
#include "quicktime/codecs/video_encoders.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"

namespace qt::codecs {
namespace {

// The quantiser scale that stands for a QuickTime quality.
int quantiserFor(uint32_t quality) {
  // Thresholds run from the top down, so the first match wins: the default 0x200 gives 4, 0x3FE
  // gives 3 and 0x3FF gives 2.
  if (quality >= 0x400) return 1;
  if (quality >= 0x3FF) return 2;
  if (quality >= 0x300) return 3;
  if (quality >= 0x200) return 4;
  if (quality >= 0x100) return 8;
  return 16;
}

// Rows of 'raw ' pictures hold an even number of bytes.
int rawRowBytes(int width) { return (width * 3 + 1) & ~1; }

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// A descriptor of the MPEG-4 systems layer: tag, length in four 7-bit groups, body.
void appendDescriptor(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& body) {
  out.push_back(tag);
  const uint32_t size = uint32_t(body.size());
  // The three upper groups carry the continuation bit even when zero, so the length field is four
  // bytes wide: a body of 200 bytes is written 80 80 81 48. Sizes must fit in 28 bits.
  for (int shift = 21; shift > 0; shift -= 7) out.push_back(uint8_t(0x80 | ((size >> shift) & 0x7F)));
  out.push_back(uint8_t(size & 0x7F));
  out.insert(out.end(), body.begin(), body.end());
}

// 'esds' carrying the encoder's configuration (VOS and VOL headers), as QuickTime and FFmpeg write it.
std::vector<uint8_t> esdsAtom(const uint8_t* config, size_t configSize) {
  std::vector<uint8_t> decoderConfig = {0x20, 0x11};  // MPEG-4 video, visual stream
  appendBigEndian(decoderConfig, 0, 3);               // buffer size
  appendBigEndian(decoderConfig, 0, 4);               // maximum bit rate
  appendBigEndian(decoderConfig, 0, 4);               // average bit rate
  // Descriptors nest, and each length counts what is inside it, so the inner ones must be complete
  // first: 0x05 goes into 0x04, which goes into 0x03.
  appendDescriptor(decoderConfig, 0x05, std::vector<uint8_t>(config, config + configSize));
  std::vector<uint8_t> elementary = {0x00, 0x01, 0x00};  // ES_ID 1, no flags
  appendDescriptor(elementary, 0x04, decoderConfig);
  appendDescriptor(elementary, 0x06, {0x02});  // SL config: predefined MP4
  std::vector<uint8_t> body = {0, 0, 0, 0};    // version and flags
  appendDescriptor(body, 0x03, elementary);
  std::vector<uint8_t> atom;
  // The atom's size counts its own eight bytes of size and type. A 40-byte configuration makes a
  // body of 81 bytes and an atom of 89.
  appendBigEndian(atom, uint32_t(body.size() + 8), 4);
  atom.insert(atom.end(), {'e', 's', 'd', 's'});
  atom.insert(atom.end(), body.begin(), body.end());
  return atom;
}

}  // namespace

struct VideoEncoder::Session {
  VideoEncoderSettings settings;
  const VideoEncoderRow* row = nullptr;
  CodecContextPtr context;  // null for 'raw ', which is only converted
  FramePtr frame;
  PacketPtr packet;
  ScaleContextPtr scale;            // from the 4:2:2 planes to the encoder's input
  std::vector<uint8_t> planes;      // 4:2:2 planes, for the formats libswscale makes
  std::vector<uint8_t> rawPicture;  // 'raw ': the picture itself; 'mjpa': the picture with its field header
  std::vector<uint8_t> extensions;
  int64_t pts = 0;

  int chromaWidth() const { return (settings.width + 1) / 2; }
  bool planarYuv420() const { return row->input == AV_PIX_FMT_YUV420P || row->input == AV_PIX_FMT_YUVJ420P; }
  // Points into `planes`, which openScaler must have sized first. For 5 × 4 pixels the luma takes
  // 20 bytes and each chroma plane 3 × 4 = 12, so the planes start at 0, 20 and 32.
  Planes planes422() {
    const size_t lumaSize = size_t(settings.width) * size_t(settings.height);
    const size_t chromaSize = size_t(chromaWidth()) * size_t(settings.height);
    return {planes.data(), planes.data() + lumaSize, planes.data() + lumaSize + chromaSize, settings.width,
            chromaWidth()};
  }
  OSErr openCodec();
  OSErr openScaler(AVPixelFormat target);
  OSErr fillFrame(const uint8_t* pixels, ptrdiff_t rowBytes);
};

OSErr VideoEncoder::Session::openScaler(AVPixelFormat target) {
  const size_t size = size_t(settings.width) * size_t(settings.height) +
                      2 * size_t(chromaWidth()) * size_t(settings.height);
  // Must equal the layout that planes422() assumes: 44 bytes for 5 × 4.
  planes.assign(size, 0);
  scale.reset(sws_getContext(settings.width, settings.height, AV_PIX_FMT_YUV422P, settings.width, settings.height,
                             target, SWS_BICUBIC, nullptr, nullptr, nullptr));
  return scale ? noErr : codecErr;
}

OSErr VideoEncoder::Session::openCodec() {
  const AVCodec* codec = avcodec_find_encoder(row->codec);
  if (!codec) return noCodecErr;
  context.reset(avcodec_alloc_context3(codec));
  frame.reset(av_frame_alloc());
  packet.reset(av_packet_alloc());
  if (!context || !frame || !packet) return memFullErr;
  AVCodecContext& c = *context;
  c.width = settings.width;
  c.height = settings.height;
  c.pix_fmt = row->input;
  c.time_base = {1, 25};  // the movie keeps the timing; the stream only needs a valid one
  c.max_b_frames = 0;
  // A rate of zero or less becomes a group of 600 pictures.
  c.gop_size = settings.keyFrameRate == 1 ? 1 : settings.keyFrameRate > 1 ? settings.keyFrameRate : 600;
  if (row->input == AV_PIX_FMT_YUVJ420P) c.color_range = AVCOL_RANGE_JPEG;
  c.thread_count = row->sliceThreads ? codecThreadCount() : 1;
  c.thread_type = FF_THREAD_SLICE;
  if (row->qualityScale) {
    // Fixed-quantiser mode: libavcodec takes the scale in lambda units, so quantiser 4 is passed
    // as 4 × FF_QP2LAMBDA.
    c.flags |= AV_CODEC_FLAG_QSCALE;
    c.global_quality = quantiserFor(settings.quality) * FF_QP2LAMBDA;
    // The default minimum of libavcodec is 2, which would keep quantiser 1 out of reach.
    c.qmin = 1;
  }
  // Puts the headers in extradata, where esdsAtom finds them once the codec is open; the flag has
  // no effect if set after avcodec_open2.
  if (row->codec == AV_CODEC_ID_MPEG4) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(&c, codec, nullptr) < 0) return codecErr;
  if (row->codec == AV_CODEC_ID_MPEG4 && c.extradata_size > 0)
    extensions = esdsAtom(c.extradata, size_t(c.extradata_size));
  // av_frame_get_buffer works out the plane sizes from these fields, so they come first.
  frame->format = row->input;
  frame->width = settings.width;
  frame->height = settings.height;
  frame->color_range = c.color_range;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return memFullErr;
  // 4:2:0 encoders are filled directly by fillFrame, so they get neither scaler nor intermediate
  // planes.
  return planarYuv420() ? noErr : openScaler(row->input);
}

OSErr VideoEncoder::Session::fillFrame(const uint8_t* pixels, ptrdiff_t rowBytes) {
  // The encoder may still hold a reference to the last picture's buffers; this gives the frame
  // fresh ones in that case instead of writing over them.
  if (av_frame_make_writable(frame.get()) < 0) return memFullErr;
  if (planarYuv420()) {
    const Planes out{frame->data[0], frame->data[1], frame->data[2], frame->linesize[0], frame->linesize[1]};
    const Range range = row->input == AV_PIX_FMT_YUVJ420P ? Range::full : Range::video;
    splitPacked422(pixels, rowBytes, settings.width, settings.height, out, ChromaRows::even, range);
    return noErr;
  }
  // The other inputs (YUV410P and RGB24) take two steps: unpack to full-height 4:2:2 planes, then
  // let libswscale convert them.
  const Planes in = planes422();
  splitPacked422(pixels, rowBytes, settings.width, settings.height, in, ChromaRows::every, Range::video);
  const uint8_t* const source[] = {in.y, in.cb, in.cr};
  const int strides[] = {int(in.yStride), int(in.chromaStride), int(in.chromaStride)};
  // The scaler returns the rows it wrote; source and target heights are equal, so fewer rows mean
  // failure.
  return sws_scale(scale.get(), source, strides, 0, settings.height, frame->data, frame->linesize) == settings.height
             ? noErr
             : codecErr;
}

VideoEncoder::VideoEncoder(std::unique_ptr<Session> session) : session_(std::move(session)) {}

VideoEncoder::~VideoEncoder() = default;

std::unique_ptr<VideoEncoder> VideoEncoder::open(const VideoEncoderSettings& settings, OSErr& error) {
  // The library prints only its own diagnostics.
  av_log_set_level(AV_LOG_QUIET);
  error = checkVideoSize(settings.codecType, settings.width, settings.height);
  if (error != noErr) return nullptr;
  auto session = std::make_unique<Session>();
  session->settings = settings;
  // Cannot be null here, because checkVideoSize has already refused types without a row.
  session->row = findVideoEncoder(settings.codecType);
  if (session->row->codec == AV_CODEC_ID_RAWVIDEO) {
    // Sized once for the whole session. Rows of 5 pixels take 15 bytes rounded up to 16, and the
    // pad byte starts as zero.
    session->rawPicture.assign(size_t(rawRowBytes(settings.width)) * size_t(settings.height), 0);
    error = session->openScaler(AV_PIX_FMT_RGB24);
  } else {
    error = session->openCodec();
  }
  if (error != noErr) return nullptr;
  return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(session)));
}

OSErr VideoEncoder::encode(const uint8_t* pixels, ptrdiff_t rowBytes, EncodedFrame& out) {
  Session& s = *session_;
  if (!pixels) return paramErr;
  // 'raw ' has no encoder: the scaler writes RGB straight into rawPicture, and every picture is a
  // key frame.
  if (!s.context) {
    const Planes in = s.planes422();
    splitPacked422(pixels, rowBytes, s.settings.width, s.settings.height, in, ChromaRows::every, Range::video);
    const uint8_t* const source[] = {in.y, in.cb, in.cr};
    const int strides[] = {int(in.yStride), int(in.chromaStride), int(in.chromaStride)};
    uint8_t* const target[] = {s.rawPicture.data()};
    const int targetStrides[] = {rawRowBytes(s.settings.width)};
    if (sws_scale(s.scale.get(), source, strides, 0, s.settings.height, target, targetStrides) != s.settings.height)
      return codecErr;
    out = {s.rawPicture.data(), s.rawPicture.size(), true};
    return noErr;
  }
  if (const OSErr error = s.fillFrame(pixels, rowBytes); error != noErr) return error;
  // Timestamps must rise from frame to frame; one tick per picture is enough.
  s.frame->pts = s.pts++;
  s.frame->quality = s.context->global_quality;
  av_packet_unref(s.packet.get());
  // Expects a packet for each frame sent, so an encoder that asks for more input also ends in
  // codecErr. This relies on B-frames being off.
  if (avcodec_send_frame(s.context.get(), s.frame.get()) < 0 ||
      avcodec_receive_packet(s.context.get(), s.packet.get()) < 0)
    return codecErr;
  out = {s.packet->data, size_t(s.packet->size), (s.packet->flags & AV_PKT_FLAG_KEY) != 0};
  // 'mjpa' shares the MJPEG encoder with 'jpeg' and differs only here: the picture is rebuilt with
  // its header in rawPicture, and `out` moves there while keeping the packet's key flag.
  if (s.settings.codecType == fourcc("mjpa")) {
    addMotionJpegAHeader(s.packet->data, size_t(s.packet->size), s.rawPicture);
    out.data = s.rawPicture.data();
    out.size = s.rawPicture.size();
  }
  return noErr;
}

const VideoEncoderSettings& VideoEncoder::settings() const { return session_->settings; }

size_t VideoEncoder::maxFrameSize() const {
  const Session& s = *session_;
  // A 'raw ' picture has one fixed size, so the bound is exact.
  if (!s.context) return s.rawPicture.size();
  // Even at the finest quantiser a frame stays well below four bytes a pixel.
  return size_t(s.settings.width) * size_t(s.settings.height) * 4 + 65536;
}

const std::vector<uint8_t>& VideoEncoder::descriptionExtensions() const { return session_->extensions; }

const char* VideoEncoder::compressorName() const { return session_->row->name; }

}  // namespace qt::codecs
