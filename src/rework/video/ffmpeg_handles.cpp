#include "rework/video/ffmpeg_handles.h"

#include "rework/video/ffmpeg_error.h"

namespace velto::media {

FormatPtr open_input(const char* path, int* error_code) {
  quiet_ffmpeg_log();
  AVFormatContext* raw = nullptr;
  int ret = avformat_open_input(&raw, path, nullptr, nullptr);
  if (ret < 0) {
    *error_code = ret;
    return nullptr;
  }
  FormatPtr input(raw);
  ret = avformat_find_stream_info(input.get(), nullptr);
  if (ret < 0) {
    *error_code = ret;
    return nullptr;
  }
  *error_code = 0;
  return input;
}

FramePtr make_frame() { return FramePtr(av_frame_alloc()); }
PacketPtr make_packet() { return PacketPtr(av_packet_alloc()); }

}  // namespace velto::media
