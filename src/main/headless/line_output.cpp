/*
 * Serialises answers and events as single JSON lines onto one shared LineOutput.
 */
#include "main/headless/line_output.h"

namespace velto::headless {

void LineOutput::write_line(const std::string& line) {
  // The lock keeps a line and its newline together when several threads write.
  std::lock_guard lock(mutex_);
  if (closed_) return;
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void LineOutput::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void LineResponder::resolve(std::string body) {
  // body is inserted as it stands, so it must already be JSON text; only a rejection value is
  // serialised here.
  out_->write_line("{\"id\":" + id_ + ",\"ok\":" + body + "}");
}

void LineResponder::reject(nlohmann::json value) {
  out_->write_line("{\"id\":" + id_ + ",\"err\":" + dump_json(value) + "}");
}

void LineEventSink::emit(std::string_view event, std::string payload) {
  out_->write_line("{\"event\":" + dump_json(std::string(event)) + ",\"payload\":" + payload + "}");
}

}  // namespace velto::headless
