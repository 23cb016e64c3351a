/*
 * Reads the library that is pushed as JSON. Three record tables bind each struct's fields to their
 * keys. read_library reads the top value as a Library, and that Library's clips and folders are
 * read through the LibraryClip and LibraryFolder hooks below.
 */
#include "model/library.h"

#include "model/read.h"

namespace velto::model {
namespace {

// Only description, thumbnail and parentId may be absent, leaving those optionals empty. Every
// other key must be present.
constinit const auto kLibraryClipRecord = record<LibraryClip>(
    "LibraryClip",
    required("id", &LibraryClip::id),
    required("assetId", &LibraryClip::asset_id),
    required("name", &LibraryClip::name),
    optional("description", &LibraryClip::description),
    required("inSeconds", &LibraryClip::in_seconds),
    required("outSeconds", &LibraryClip::out_seconds),
    optional("thumbnail", &LibraryClip::thumbnail),
    optional("parentId", &LibraryClip::parent_id));

constinit const auto kLibraryFolderRecord = record<LibraryFolder>(
    "LibraryFolder",
    required("id", &LibraryFolder::id),
    required("name", &LibraryFolder::name),
    optional("parentId", &LibraryFolder::parent_id));

// The clips key must be present even when the list is empty, while a missing folders key is
// accepted.
constinit const auto kLibraryRecord = record<Library>(
    "Library",
    required("clips", &Library::clips),
    defaulted("folders", &Library::folders));

}  // namespace

bool read_value(const Json& value, LibraryClip& out, Reader& reader) {
  return read_record(value, out, reader, kLibraryClipRecord);
}

bool read_value(const Json& value, LibraryFolder& out, Reader& reader) {
  return read_record(value, out, reader, kLibraryFolderRecord);
}

bool read_value(const Json& value, Library& out, Reader& reader) {
  return read_record(value, out, reader, kLibraryRecord);
}

velto::Result<Library> read_library(const Json& value) { return read_as<Library>(value); }

}  // namespace velto::model
