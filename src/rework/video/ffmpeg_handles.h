#pragma once
// Owned FFmpeg objects. Each handle frees its object with FFmpeg's own release function when it
// goes out of scope; moving transfers ownership.

#include <chrono>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "rework/video/file_io.h"

namespace velto::media {

// Also frees the file I/O context that open_input gave the input.
struct FormatCloser {
  void operator()(AVFormatContext* c) const noexcept;
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct SwsFreer {
  void operator()(SwsContext* s) const noexcept { sws_freeContext(s); }
};
struct SwrFreer {
  void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

// Opens a media file and reads its stream information, within `limit` (rework/video/file_io.h:
// only regular files are opened, and later operations restart the limit). Demuxers may not open
// further files named inside this one (playlists, concatenation lists): those would escape the
// checks. Failure: the FFmpeg code, or one of file_io.h's own codes. Any thread; the returned
// context belongs to the caller.
FormatPtr open_input(const std::string& path, int* error_code,
                     std::chrono::milliseconds limit = kMediaIoLimit);

// Allocations that cannot fail short of memory exhaustion; a null result is reported by callers
// as AVERROR(ENOMEM).
FramePtr make_frame();
PacketPtr make_packet();

}  // namespace velto::media
