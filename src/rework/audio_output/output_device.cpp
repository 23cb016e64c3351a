#include "rework/audio_output/output_device.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include <cubeb/cubeb.h>

#include "rework/audio_output/sound_thread_priority.h"

namespace velto::audio {

namespace {

std::string cubeb_error_text(int code) {
  switch (code) {
    case CUBEB_ERROR_INVALID_FORMAT: return "invalid format";
    case CUBEB_ERROR_INVALID_PARAMETER: return "invalid parameter";
    case CUBEB_ERROR_NOT_SUPPORTED: return "not supported";
    case CUBEB_ERROR_DEVICE_UNAVAILABLE: return "device unavailable";
    default: return "error " + std::to_string(code);
  }
}

constexpr std::uint16_t kDeviceChannels = 2;
// The realtime priority the device's thread asks for: above the pumps that feed it.
constexpr int kDeviceRealtimePriority = 2;

}  // namespace

struct AudioOutputStream::Impl {
  cubeb* context = nullptr;
  cubeb_stream* stream = nullptr;
  AudioMixer* mixer = nullptr;  // owned by the AudioOutputStream, outlives the stream
  std::atomic<std::uint64_t> frames_written{0};  // handed to the stream so far; the device's thread adds

  ~Impl() {
    if (stream != nullptr) {
      cubeb_stream_stop(stream);
      cubeb_stream_destroy(stream);
    }
    if (context != nullptr) cubeb_destroy(context);
  }

  static long data(cubeb_stream*, void* user, const void*, void* output, long frames) {
    // The device's thread is the sound server's client thread, started by the back end: raised on
    // its first call, so that a busy machine does not keep it from handing the sound over in time.
    [[maybe_unused]] thread_local const bool raised =
        (raise_sound_thread_priority(kDeviceRealtimePriority), true);
    auto* self = static_cast<Impl*>(user);
    auto* samples = static_cast<float*>(output);
    self->mixer->mix(std::span<float>(samples, static_cast<std::size_t>(frames) * kDeviceChannels));
    self->frames_written.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_release);
    return frames;
  }

  // The frames handed to the stream and not yet played: what was written less the stream's
  // position (the frames the device has played, as the sound server reports it). None when the
  // position is not known, or has run past what was written (the server's estimate of it runs on
  // while a stream that ran dry waits to be refilled): the last reading stands then.
  // cubeb_stream_get_latency is not used: Debian's PulseAudio back end reads the stream there
  // without the back end's lock, so a query made while a report from the server comes in (as one
  // does after each underrun) fails, and it then asserts on a value the failed call never set,
  // which aborts the program. The position query takes the lock and asserts nothing.
  std::optional<std::uint64_t> frames_waiting() {
    // Written first: the position read after it can only have moved on, never the other way.
    const std::uint64_t written = frames_written.load(std::memory_order_acquire);
    std::uint64_t played = 0;
    if (cubeb_stream_get_position(stream, &played) != CUBEB_OK || played > written) return std::nullopt;
    return written - played;
  }

  static void state(cubeb_stream*, void*, cubeb_state state) {
    if (state == CUBEB_STATE_ERROR) std::fprintf(stderr, "audio output: the output stream failed\n");
  }
};

AudioOutputStream::AudioOutputStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AudioOutputStream::~AudioOutputStream() {
  // The mixer may outlive the stream: it stops asking it before the stream goes.
  if (mixer_) mixer_->set_latency_query({});
  impl_.reset();
}

Result<std::shared_ptr<AudioOutputStream>> AudioOutputStream::open_default() {
  auto impl = std::make_unique<Impl>();
  int rv = cubeb_init(&impl->context, "Velto", nullptr);
  if (rv != CUBEB_OK) return fail("no audio back end (" + cubeb_error_text(rv) + ")");
  std::uint32_t rate = 0;
  rv = cubeb_get_preferred_sample_rate(impl->context, &rate);
  if (rv != CUBEB_OK || rate == 0) return fail("no default output device (" + cubeb_error_text(rv) + ")");

  cubeb_stream_params params{};
  params.format = CUBEB_SAMPLE_FLOAT32NE;
  params.rate = rate;
  params.channels = kDeviceChannels;
  params.layout = CUBEB_LAYOUT_STEREO;
  params.prefs = CUBEB_STREAM_PREF_NONE;
  std::uint32_t latency = 0;
  if (cubeb_get_min_latency(impl->context, &params, &latency) != CUBEB_OK || latency == 0) latency = rate / 100;

  auto mixer = std::make_shared<AudioMixer>(kDeviceChannels, rate);
  impl->mixer = mixer.get();
  rv = cubeb_stream_init(impl->context, &impl->stream, "Velto playback", nullptr, nullptr, nullptr, &params, latency,
                         &Impl::data, &Impl::state, impl.get());
  if (rv != CUBEB_OK) {
    impl->stream = nullptr;
    return fail("the output stream cannot be opened (" + cubeb_error_text(rv) + ")");
  }
  rv = cubeb_stream_start(impl->stream);
  if (rv != CUBEB_OK) return fail("the output stream cannot start (" + cubeb_error_text(rv) + ")");

  // What is heard lags what the mixer hands over by the stream's latency (the device's buffer and
  // the sound server's): the pumps count it to keep the sound heard with the picture.
  mixer->set_latency_query([impl = impl.get(), rate]() -> std::optional<double> {
    const std::optional<std::uint64_t> frames = impl->frames_waiting();
    if (!frames) return std::nullopt;
    return static_cast<double>(*frames) / rate;
  });
  std::shared_ptr<AudioOutputStream> opened(new AudioOutputStream(std::move(impl)));
  opened->mixer_ = std::move(mixer);
  return opened;
}

AudioOutput open_audio_output(bool use_device) {
  if (use_device) {
    auto opened = AudioOutputStream::open_default();
    if (opened) return {*opened, (*opened)->mixer()};
    std::fprintf(stderr, "no audio output device available (%s), continuing without audio playback\n",
                 opened.error().c_str());
  } else {
    std::fprintf(stderr, "no audio output device available (%s), continuing without audio playback\n",
                 "the output device is turned off");
  }
  return {nullptr, make_deviceless_mixer()};
}

}  // namespace velto::audio
