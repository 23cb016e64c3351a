/*
 * Reads the media pool that is pushed as JSON. Record tables bind assets, folders and the pool
 * itself to their keys, and the MediaType hook reads the type word through kMediaTypeWords.
 * read_media_pool reads the top value as a MediaPool, whose assets and folders are read through
 * the hooks below.
 */
#include "model/media_pool.h"

#include "model/read.h"

namespace velto::model {
namespace {

// Only id, name, type and duration are required. The eight other keys may be absent and leave
// their optionals empty.
constinit const auto kMediaAssetRecord = record<MediaAsset>(
    "MediaAsset",
    required("id", &MediaAsset::id),
    required("name", &MediaAsset::name),
    required("type", &MediaAsset::type),
    required("duration", &MediaAsset::duration),
    optional("fps", &MediaAsset::fps),
    optional("width", &MediaAsset::width),
    optional("height", &MediaAsset::height),
    optional("path", &MediaAsset::path),
    optional("hasAudio", &MediaAsset::has_audio),
    optional("parentId", &MediaAsset::parent_id),
    optional("hash", &MediaAsset::hash),
    optional("thumbnail", &MediaAsset::thumbnail));

constinit const auto kMediaFolderRecord = record<MediaFolder>(
    "MediaFolder",
    required("id", &MediaFolder::id),
    required("name", &MediaFolder::name),
    optional("parentId", &MediaFolder::parent_id),
    optional("path", &MediaFolder::path));

// The assets key must be present even when the list is empty, while a pool without a folders key
// is still accepted.
constinit const auto kMediaPoolRecord = record<MediaPool>(
    "MediaPool",
    required("assets", &MediaPool::assets),
    defaulted("folders", &MediaPool::folders));

}  // namespace

// kMediaTypeWords lists its words in enum value order, so "image" at position 2 reads as Image,
// which is 2.
bool read_value(const Json& value, MediaType& out, Reader& reader) {
  return read_enum(value, out, reader, kMediaTypeWords);
}

bool read_value(const Json& value, MediaAsset& out, Reader& reader) {
  return read_record(value, out, reader, kMediaAssetRecord);
}

bool read_value(const Json& value, MediaFolder& out, Reader& reader) {
  return read_record(value, out, reader, kMediaFolderRecord);
}

bool read_value(const Json& value, MediaPool& out, Reader& reader) {
  return read_record(value, out, reader, kMediaPoolRecord);
}

velto::Result<MediaPool> read_media_pool(const Json& value) { return read_as<MediaPool>(value); }

}  // namespace velto::model
