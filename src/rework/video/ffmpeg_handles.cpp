#include "rework/video/ffmpeg_handles.h"

#include "rework/video/ffmpeg_error.h"

namespace velto::media {

void FormatCloser::operator()(AVFormatContext* c) const noexcept {
  AVIOContext* io = (c->flags & AVFMT_FLAG_CUSTOM_IO) != 0 ? c->pb : nullptr;
  avformat_close_input(&c);
  FileIoPtr owned(io);
}

FormatPtr open_input(const std::string& path, int* error_code, std::chrono::milliseconds limit) {
  quiet_ffmpeg_log();
  FileIoPtr io = open_file_io(path, limit, error_code);
  if (!io) return nullptr;
  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) {
    *error_code = AVERROR(ENOMEM);
    return nullptr;
  }
  attach_file_io(*raw, *io);
  const AVIOInterruptCB out_of_time = raw->interrupt_callback;
  // Files named inside a file (playlists, concatenation lists) are not opened: no protocol is
  // allowed to the opens a demuxer makes on its own.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "", 0);
  int ret = avformat_open_input(&raw, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (ret < 0) {  // FFmpeg freed the context; the I/O context is still ours
    *error_code = out_of_time.callback(out_of_time.opaque) != 0 ? kIoTimedOut : ret;
    return nullptr;
  }
  io.release();  // closed with the input
  FormatPtr input(raw);
  ret = avformat_find_stream_info(input.get(), nullptr);
  if (ret < 0) {
    *error_code = out_of_time.callback(out_of_time.opaque) != 0 ? kIoTimedOut : ret;
    return nullptr;
  }
  *error_code = 0;
  return input;
}

FramePtr make_frame() { return FramePtr(av_frame_alloc()); }
PacketPtr make_packet() { return PacketPtr(av_packet_alloc()); }

}  // namespace velto::media
