#include "rework/audio_output/output_device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include <cubeb/cubeb.h>

#include "rework/audio_output/sound_servers.h"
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

// One stream on the device, with the back end's context it lives in (connect, then start_stream);
// both go with it, a failed one too.
struct Connection {
  cubeb* context = nullptr;
  cubeb_stream* stream = nullptr;
  AudioMixer* mixer = nullptr;  // outlives the connection
  // Told when the stream fails (the sound server went away): the owner opens another.
  std::function<void()> on_failure;
  std::atomic<std::uint64_t> frames_written{0};  // handed to the stream so far; the device's thread adds

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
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
    auto* self = static_cast<Connection*>(user);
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

  // On the back end's thread, which holds the back end's lock: nothing here may wait for a
  // thread that closes a stream.
  static void state(cubeb_stream*, void* user, cubeb_state state) {
    if (state != CUBEB_STATE_ERROR) return;
    std::fprintf(stderr, "audio output: the output stream failed\n");
    auto* self = static_cast<Connection*>(user);
    if (self->on_failure) self->on_failure();
  }
};

// Connects to the back end that `used` and the servers there call for (backend_to_open); fails
// while that back end's server is away.
Result<std::unique_ptr<Connection>> connect(std::string_view used) {
  const std::optional<std::string> backend = backend_to_open(used, system_sound_server_probes());
  if (!backend) return fail("the sound server is away");
  auto connection = std::make_unique<Connection>();
  const int rv = cubeb_init(&connection->context, "Velto", backend->c_str());
  if (rv != CUBEB_OK) {
    connection->context = nullptr;
    return fail("no audio back end (" + cubeb_error_text(rv) + ")");
  }
  return connection;
}

// Starts a float stereo stream at `rate` on the default output that `mixer` feeds.
Result<void> start_stream(Connection& connection, std::uint32_t rate, AudioMixer* mixer,
                          std::function<void()> on_failure) {
  cubeb_stream_params params{};
  params.format = CUBEB_SAMPLE_FLOAT32NE;
  params.rate = rate;
  params.channels = kDeviceChannels;
  params.layout = CUBEB_LAYOUT_STEREO;
  params.prefs = CUBEB_STREAM_PREF_NONE;
  std::uint32_t latency = 0;
  if (cubeb_get_min_latency(connection.context, &params, &latency) != CUBEB_OK || latency == 0) latency = rate / 100;

  connection.mixer = mixer;
  connection.on_failure = std::move(on_failure);
  int rv = cubeb_stream_init(connection.context, &connection.stream, "Velto playback", nullptr, nullptr, nullptr,
                             &params, latency, &Connection::data, &Connection::state, &connection);
  if (rv != CUBEB_OK) {
    connection.stream = nullptr;
    return fail("the output stream cannot be opened (" + cubeb_error_text(rv) + ")");
  }
  rv = cubeb_stream_start(connection.stream);
  if (rv != CUBEB_OK) return fail("the output stream cannot start (" + cubeb_error_text(rv) + ")");
  return {};
}

// How often a failed stream is opened again while the sound server is away (and at once when
// sound is wanted).
constexpr auto kReopenEvery = std::chrono::seconds(1);

}  // namespace

// The stream in use, and a thread that opens one whenever none is open: a sound server that goes
// away (as a desktop's does when the output device changes, or when it is restarted) is used again
// once it is back, and one that was not there at start-up is used once it comes. Until then nothing
// pulls the mixer, as without a device.
struct AudioOutputStream::Impl {
  // The back end the first stream opened on, which the later ones open on too, once its server
  // is back; none before a first stream (connect then chooses by the servers there).
  std::string backend;
  std::uint32_t rate = 0;
  AudioMixer* mixer = nullptr;  // owned by the AudioOutputStream, outlives this

  std::mutex connection_mutex;  // the connection's pointer; held for a latency query
  std::unique_ptr<Connection> connection;

  std::mutex wake_mutex;  // never held while a stream opens or closes
  std::condition_variable wake;
  bool failed = false;  // the stream failed, or none has opened yet
  bool wanted = false;  // sound was added since the last attempt
  bool closing = false;
  std::thread watcher;

  ~Impl() {
    {
      std::lock_guard lock(wake_mutex);
      closing = true;
    }
    wake.notify_all();
    if (watcher.joinable()) watcher.join();
    std::unique_ptr<Connection> last;
    {
      std::lock_guard lock(connection_mutex);
      last = std::move(connection);
    }
  }

  std::function<void()> failure_notice() {
    return [this] {
      {
        std::lock_guard lock(wake_mutex);
        failed = true;
      }
      wake.notify_all();
    };
  }

  void sound_wanted() {
    {
      std::lock_guard lock(wake_mutex);
      wanted = true;
    }
    wake.notify_all();
  }

  // On the watcher's thread.
  Result<std::unique_ptr<Connection>> open_stream() {
    Result<std::unique_ptr<Connection>> connected = connect(backend);
    if (!connected) return connected;
    if (Result<void> started = start_stream(**connected, rate, mixer, failure_notice()); !started) {
      return std::move(started).take_error();
    }
    if (backend.empty()) backend = cubeb_get_backend_id((*connected)->context);
    return connected;
  }

  std::optional<double> latency() {
    std::lock_guard lock(connection_mutex);
    if (!connection) return std::nullopt;
    const std::optional<std::uint64_t> frames = connection->frames_waiting();
    if (!frames) return std::nullopt;
    return static_cast<double>(*frames) / rate;
  }

  void watch() {
    std::unique_lock lock(wake_mutex);
    for (;;) {
      wake.wait(lock, [&] { return closing || failed; });
      if (closing) return;
      lock.unlock();
      // The failed stream goes first: its back end's thread and its connection to the server end
      // (and with them any later word of its failure).
      std::unique_ptr<Connection> gone;
      {
        std::lock_guard held(connection_mutex);
        gone = std::move(connection);
      }
      const bool had_stream = gone != nullptr || !backend.empty();
      gone.reset();
      lock.lock();
      failed = false;
      wanted = false;
      while (!closing) {
        lock.unlock();
        Result<std::unique_ptr<Connection>> opened = open_stream();
        if (opened) {
          std::fprintf(stderr, had_stream ? "audio output: the output stream is open again\n"
                                          : "audio output: the output stream is open\n");
          std::lock_guard held(connection_mutex);
          connection = std::move(*opened);
        }
        lock.lock();
        if (opened) break;
        // Again after a while, or at once when sound is wanted (a playback starts).
        wake.wait_for(lock, kReopenEvery, [&] { return closing || wanted; });
        wanted = false;
      }
    }
  }

  // Starts the watcher, and has the mixer ask this stream for its latency and tell it when sound
  // is added.
  void watch_for(AudioMixer& watched_mixer) {
    watcher = std::thread([this] { watch(); });
    // What is heard lags what the mixer hands over by the stream's latency (the device's buffer
    // and the sound server's): the pumps count it to keep the sound heard with the picture.
    watched_mixer.set_latency_query([this]() { return latency(); });
    watched_mixer.set_added_notice([this] { sound_wanted(); });
  }
};

AudioOutputStream::AudioOutputStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AudioOutputStream::~AudioOutputStream() {
  // The mixer may outlive the stream: it stops asking it before the stream goes.
  if (mixer_) {
    mixer_->set_latency_query({});
    mixer_->set_added_notice({});
  }
  impl_.reset();
}

Result<std::shared_ptr<AudioOutputStream>> AudioOutputStream::open_default() {
  auto impl = std::make_unique<Impl>();
  Result<std::unique_ptr<Connection>> connected = connect("");
  if (!connected) return std::move(connected).take_error();
  Connection& connection = **connected;
  // The mixer runs at the device's rate as the first stream finds it; the streams opened after a
  // failure keep it (the sound server converts where its device now runs at another).
  std::uint32_t rate = 0;
  const int rv = cubeb_get_preferred_sample_rate(connection.context, &rate);
  if (rv != CUBEB_OK || rate == 0) return fail("no default output device (" + cubeb_error_text(rv) + ")");
  impl->backend = cubeb_get_backend_id(connection.context);
  impl->rate = rate;
  auto mixer = std::make_shared<AudioMixer>(kDeviceChannels, rate);
  impl->mixer = mixer.get();
  if (Result<void> started = start_stream(connection, rate, mixer.get(), impl->failure_notice()); !started) {
    connected->reset();  // before the mixer it names
    return std::move(started).take_error();
  }
  impl->connection = std::move(*connected);
  impl->watch_for(*mixer);
  std::shared_ptr<AudioOutputStream> opened_stream(new AudioOutputStream(std::move(impl)));
  opened_stream->mixer_ = std::move(mixer);
  return opened_stream;
}

std::shared_ptr<AudioOutputStream> AudioOutputStream::wait_for_default() {
  auto impl = std::make_unique<Impl>();
  auto mixer = make_deviceless_mixer();
  impl->rate = mixer->sample_rate();
  impl->mixer = mixer.get();
  impl->failed = true;  // no stream yet: the watcher opens one as soon as it can
  impl->watch_for(*mixer);
  std::shared_ptr<AudioOutputStream> waiting(new AudioOutputStream(std::move(impl)));
  waiting->mixer_ = std::move(mixer);
  return waiting;
}

AudioOutput open_audio_output(bool use_device) {
  if (use_device) {
    auto opened = AudioOutputStream::open_default();
    if (opened) return {*opened, (*opened)->mixer()};
    std::fprintf(stderr, "no audio output device available (%s), continuing without audio playback\n",
                 opened.error().c_str());
    // Heard once a sound server or device appears.
    std::shared_ptr<AudioOutputStream> waiting = AudioOutputStream::wait_for_default();
    return {waiting, waiting->mixer()};
  } else {
    std::fprintf(stderr, "no audio output device available (%s), continuing without audio playback\n",
                 "the output device is turned off");
  }
  return {nullptr, make_deviceless_mixer()};
}

}  // namespace velto::audio
