/*
 * Intercepts cubeb stream creation so a test can watch what one named float output stream writes
 * to the device. The constructor records the wanted stream name and handler under a shared mutex.
 * The replacement cubeb_stream_init checks each new stream against that record. On a match, it
 * saves the stream's own callbacks in a list entry and passes thunks instead; the thunks forward
 * to the saved callbacks and then report each written block. Any other stream is passed through
 * unchanged to the library's function, which is found through dlsym.
 */
#include "output_tap.h"

#include <dlfcn.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include <cubeb/cubeb.h>

namespace velto::audio::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Holds the handler in a shared_ptr so that each wrapped stream keeps its own reference, even
// after the tap is gone.
struct Wanted {
  std::string stream;
  std::shared_ptr<OutputTap::Block> on_block;
};

// A tapped stream's own callbacks and what they were given, alive until the program ends (the
// streams hold a pointer to it).
struct Wrapped {
  cubeb_data_callback data;
  cubeb_state_callback state;
  void* user;
  std::size_t channels;
  std::shared_ptr<OutputTap::Block> on_block;
};

std::mutex& tap_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::optional<Wanted>& wanted() {
  static std::optional<Wanted> value;
  return value;
}
// A list, because each stream holds a pointer to its entry and emplace_back never moves existing
// elements.
std::list<Wrapped>& wrapped_streams() {
  static std::list<Wrapped> streams;
  return streams;
}

// Takes the time before calling the stream's own callback, so the timestamp marks when the device
// asked for the block.
long tapped_data(cubeb_stream* stream, void* user, const void* input, void* output, long frames) {
  const auto& self = *static_cast<Wrapped*>(user);
  const auto asked = Clock::now();
  const long written = self.data(stream, self.user, input, output, frames);
  // Counts in frames, so the span covers frames times channels floats: 480 stereo frames give 960
  // samples.
  if (output != nullptr && written > 0) {
    (*self.on_block)(asked, std::span<const float>(static_cast<const float*>(output),
                                                         static_cast<std::size_t>(written) * self.channels));
  }
  return written;
}

// Forwards state changes only when the stream supplied a state callback.
void tapped_state(cubeb_stream* stream, void* user, cubeb_state state) {
  const auto& self = *static_cast<Wrapped*>(user);
  if (self.state != nullptr) self.state(stream, self.user, state);
}

using StreamInit = int (*)(cubeb*, cubeb_stream**, const char*, cubeb_devid, cubeb_stream_params*, cubeb_devid,
                           cubeb_stream_params*, std::uint32_t, cubeb_data_callback, cubeb_state_callback, void*);

StreamInit library_stream_init() {
  // RTLD_NEXT skips this definition and finds the library's own. The static resolves it only once.
  static const auto init = reinterpret_cast<StreamInit>(::dlsym(RTLD_NEXT, "cubeb_stream_init"));
  return init;
}

}  // namespace

OutputTap::OutputTap(std::string stream, Block on_block) {
  std::lock_guard lock(tap_mutex());
  // Replaces any earlier wanted stream, so only the newest tap applies.
  wanted() = Wanted{std::move(stream), std::make_shared<Block>(std::move(on_block))};
}

OutputTap::~OutputTap() {
  std::lock_guard lock(tap_mutex());
  // Stops only future matches; streams already wrapped keep calling their handler.
  wanted().reset();
}

}  // namespace velto::audio::testing

// Stands in for the library's own: the stream named as the tap wants gets wrapped callbacks, every
// other stream is opened as asked.
extern "C" int cubeb_stream_init(cubeb* context, cubeb_stream** stream, const char* stream_name,
                                 cubeb_devid input_device, cubeb_stream_params* input_stream_params,
                                 cubeb_devid output_device, cubeb_stream_params* output_stream_params,
                                 std::uint32_t latency_frames, cubeb_data_callback data_callback,
                                 cubeb_state_callback state_callback, void* user_ptr) {
  using namespace velto::audio::testing;
  const StreamInit init = library_stream_init();
  // Fails every stream open if the library's function cannot be found.
  if (init == nullptr) return CUBEB_ERROR;
  void* user = user_ptr;
  {
    std::lock_guard lock(tap_mutex());
    // A stream is tapped only if the name matches exactly, the output is native-endian float32,
    // and a data callback exists.
    const bool tapped = wanted() && stream_name != nullptr && wanted()->stream == stream_name &&
                        output_stream_params != nullptr && output_stream_params->format == CUBEB_SAMPLE_FLOAT32NE &&
                        data_callback != nullptr;
    if (tapped) {
      // The list entry's address becomes the user pointer that the thunks receive.
      user = &wrapped_streams().emplace_back(Wrapped{data_callback, state_callback, user_ptr,
                                                     output_stream_params->channels, wanted()->on_block});
      data_callback = &tapped_data;
      state_callback = &tapped_state;
    }
  }
  return init(context, stream, stream_name, input_device, input_stream_params, output_device, output_stream_params,
              latency_frames, data_callback, state_callback, user);
}
