// Every command's argument reader over one parsed payload (each reader looks up its own keys), and
// each over a raw-body request.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/command_args.h"
#include "model/json_parse.h"

namespace {

// Calls each reader on the same payload in turn, left to right, through a comma fold, and discards
// each result, so only the reading itself is exercised.
template <typename... Readers>
void read_all(const velto::model::CommandPayload& payload, Readers... readers) {
  (static_cast<void>(readers(payload)), ...);
}

void read_every_command(const velto::model::CommandPayload& payload) {
  using namespace velto::model;
  // Each command's reader receives the whole payload and looks up only its own keys, so one input
  // reaches every reader.
  read_all(payload, read_update_frame_cache_budget_args, read_import_paths_args, read_generate_thumbnail_args,
           read_update_project_args, read_update_library_args, read_update_media_pool_args,
           read_update_node_graphs_args, read_update_timelines_args, read_update_video_track_ui_state_args,
           read_update_audio_track_ui_state_args, read_seek_to_args, read_set_loop_enabled_args,
           read_set_loop_region_args, read_preview_seek_args, read_preview_play_args,
           read_recompile_node_graph_args, read_set_project_size_args, read_set_preview_rect_args,
           read_debug_has_clip_texture_args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The payload with a null pointer is the raw-body request; it is the same for every input, so a
  // static initialiser reads it just once per process.
  static bool raw_done = [] {
    read_every_command(velto::model::CommandPayload{nullptr});
    return true;
  }();
  (void)raw_done;
  auto parsed = velto::model::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  // Bytes that do not parse as JSON end the run here; only parsed documents reach the readers,
  // which get a pointer to them.
  if (!parsed) return 0;
  read_every_command(velto::model::CommandPayload{&*parsed});
  return 0;
}
