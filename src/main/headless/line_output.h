#pragma once
// velto-headless's standard output: one JSON line per answer and per event. Lines are written
// whole (never interleaved) and flushed; once closed, further lines are dropped silently.
//
// Threads: any thread.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/command_request.h"
#include "base/event_sink.h"

namespace velto::headless {

class LineOutput {
 public:
  explicit LineOutput(std::FILE* out) : out_(out) {}
  void write_line(const std::string& line);
  void close();

 private:
  std::mutex mutex_;
  std::FILE* out_;
  bool closed_ = false;
};

// JSON text of `value` that never throws: invalid UTF-8 in a string is replaced.
std::string dump_json(const nlohmann::json& value);

// An id's JSON text, echoed as it stands.
struct IdText {
  std::string text;
};

// {"id": …, "ok": <body>} or {"id": …, "err": <rejection>}.
class LineResponder final : public Responder {
 public:
  LineResponder(std::shared_ptr<LineOutput> out, const nlohmann::json& id)
      : out_(std::move(out)), id_(dump_json(id)) {}
  LineResponder(std::shared_ptr<LineOutput> out, IdText id) : out_(std::move(out)), id_(std::move(id.text)) {}
  void resolve(std::string body) override;
  void reject(nlohmann::json value) override;

 private:
  std::shared_ptr<LineOutput> out_;
  std::string id_;  // JSON text
};

// {"event": "<name>", "payload": <JSON>}.
class LineEventSink final : public EventSink {
 public:
  explicit LineEventSink(std::shared_ptr<LineOutput> out) : out_(std::move(out)) {}
  void emit(std::string_view event, std::string payload) override;

 private:
  std::shared_ptr<LineOutput> out_;
};

}  // namespace velto::headless
