/*
 * Reads a Project as a nine-field record with every field required, keyed by the camelCase names.
 * read_project wraps this hook in read_as, which reads from a parsed source.
 */
#include "model/project.h"

#include "model/read.h"

namespace velto::model {
namespace {

const auto kProjectRecord = record<Project>(
    "Project",
    required("id", &Project::id),
    required("name", &Project::name),
    required("fps", &Project::fps),
    required("width", &Project::width),
    required("height", &Project::height),
    required("bitdepth", &Project::bitdepth),
    required("samplerate", &Project::samplerate),
    required("createdAt", &Project::created_at),
    required("updatedAt", &Project::updated_at));

}  // namespace

bool read_value(const Json& value, Project& out, Reader& reader) {
  return read_record(value, out, reader, kProjectRecord);
}

// Because the source is parsed, an array of more than nine values reports "fewer elements in
// array".
velto::Result<Project> read_project(const Json& value) { return read_as<Project>(value); }

}  // namespace velto::model
