// The media paths on a file of arbitrary bytes: the import probe, the video and audio decoders and
// the thumbnail job. FFmpeg opens the bytes through a regular file in a private temporary folder,
// as it opens the user's files; the file's name carries no extension, so the content decides.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "rework/import_paths/probe_media.h"
#include "rework/thumbnail/generate_thumbnail.h"
#include "rework/video/audio_decoder.h"
#include "rework/video/video_decoder.h"

namespace {

struct TempFile {
  std::filesystem::path folder;
  std::filesystem::path file;

  TempFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-fuzz-media-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz_media: mkdtemp");
      std::abort();
    }
    folder = pattern;
    file = folder / "input";
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

const TempFile& temp() {
  static const TempFile file;
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = temp().file.string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  (void)velto::media::probe_media(velto::media::Candidate{temp().file, velto::model::MediaType::Video});

  if (auto video = velto::media::VideoDecoder::open(path)) {
    (void)video->get_at(0);
    (void)video->get_at(3);
    (void)video->get_at(1);
  }
  if (auto audio = velto::media::AudioDecoder::open(path)) {
    (void)audio->audio_frame_at(0.0);
    (void)audio->audio_frame_at(0.5);
  }
  (void)velto::media::generate_thumbnail(path, std::nullopt, std::nullopt);
  (void)velto::media::generate_thumbnail(path, 0.25, 0.5);
  return 0;
}
