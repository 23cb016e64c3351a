/*
 * Defines the per-command argument readers declared next to the signature table, plus two helpers.
 * Each reader passes the payload, its command's compile-time signature and the struct's member
 * pointers to read_command_args. The member pointers are listed in the same order as the
 * signature's keys; for example, generate_thumbnail pairs path, atSeconds and durationSeconds with
 * path, at_seconds and duration_seconds. The detail helpers build the rejection text and look up
 * one key in a JSON object.
 */
#include "model/command_args.h"

#include "model/command_arg_reader.h"

namespace velto::model {

namespace detail {

// For key `mb`, command `seek_to` and message m this gives "invalid args `mb` for command
// `seek_to`: m". Key and command are pasted in verbatim, with no quoting or escaping.
std::string argument_rejection(std::string_view key, std::string_view command, std::string_view message) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += message;
  return text;
}

// The returned pointer points into the payload's own object storage, so it stays valid only while
// that payload is alive and unchanged. A payload that is not an object and an absent key both give
// nullptr.
const Json* find_argument(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  const auto& entries = payload.get_ref<const Json::object_t&>();
  const auto found = entries.find(std::string(key));
  return found == entries.end() ? nullptr : &found->second;
}

}  // namespace detail

velto::Result<UpdateFrameCacheBudgetArgs> read_update_frame_cache_budget_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("update_frame_cache_budget"),
                           &UpdateFrameCacheBudgetArgs::mb);
}

velto::Result<ImportPathsArgs> read_import_paths_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("import_paths"), &ImportPathsArgs::paths);
}

// Only path is required here. The two time keys are marked optional in the table, matching the
// std::optional members, so leaving them out leaves the members empty.
velto::Result<GenerateThumbnailArgs> read_generate_thumbnail_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("generate_thumbnail"), &GenerateThumbnailArgs::path,
                           &GenerateThumbnailArgs::at_seconds, &GenerateThumbnailArgs::duration_seconds);
}

velto::Result<UpdateProjectArgs> read_update_project_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("update_project"), &UpdateProjectArgs::project);
}

velto::Result<SeekToArgs> read_seek_to_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("seek_to"), &SeekToArgs::frame);
}

velto::Result<SetLoopEnabledArgs> read_set_loop_enabled_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("set_loop_enabled"), &SetLoopEnabledArgs::enabled);
}

velto::Result<PreviewSeekArgs> read_preview_seek_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("preview_seek"), &PreviewSeekArgs::path,
                           &PreviewSeekArgs::seconds);
}

// Unlike generate_thumbnail, all three keys are required, so the member types are plain doubles.
velto::Result<PreviewPlayArgs> read_preview_play_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("preview_play"), &PreviewPlayArgs::path,
                           &PreviewPlayArgs::start_seconds, &PreviewPlayArgs::end_seconds);
}

velto::Result<SetProjectSizeArgs> read_set_project_size_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("set_project_size"), &SetProjectSizeArgs::width,
                           &SetProjectSizeArgs::height);
}

// Four keys is the most a signature can hold, since CommandSignature keeps a fixed array of four
// arguments.
velto::Result<SetPreviewRectArgs> read_set_preview_rect_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("set_preview_rect"), &SetPreviewRectArgs::x,
                           &SetPreviewRectArgs::y, &SetPreviewRectArgs::width, &SetPreviewRectArgs::height);
}

// The payload key is `clipId` while the member is clip_id; the pairing comes only from the order
// here.
velto::Result<DebugHasClipTextureArgs> read_debug_has_clip_texture_args(const CommandPayload& payload) {
  return read_command_args(payload, command_signature("debug_has_clip_texture"),
                           &DebugHasClipTextureArgs::clip_id);
}

}  // namespace velto::model
