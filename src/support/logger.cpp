/*
 * Writes log lines of a message followed by key=value fields through one shared spdlog logger.
 * info and warn build the text with formatRecord and fetch the logger under setUpMutex; if setUp
 * has not run yet, the first of them creates one on stdout with spdlog's default pattern. A later
 * setUp replaces it.
 */
#include "support/logger.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

namespace tamrok::log {
namespace {

std::mutex setUpMutex;
std::shared_ptr<spdlog::logger> current;

// Returns a shared_ptr copy, so a thread still logging keeps the old logger alive while setUp
// swaps in another.
std::shared_ptr<spdlog::logger> logger() {
  std::lock_guard lock(setUpMutex);
  if (!current) {
    auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    current = std::make_shared<spdlog::logger>("tamrok", sink);
  }
  return current;
}

bool needsQuotes(std::string_view v) {
  if (v.empty()) return true;
  for (char c : v) {
    if (c == ' ' || c == '"' || c == '=' || c == '\t' || c == '\n' || c == '\r') return true;
  }
  return false;
}

void appendQuoted(std::string& out, std::string_view v) {
  out += '"';
  for (char c : v) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

}  // namespace

void setUp(std::FILE* stream) {
  std::shared_ptr<spdlog::sinks::sink> sink;
  if (stream == stderr) {
    sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  } else {
    sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  }
  auto l = std::make_shared<spdlog::logger>("tamrok", sink);
  // RFC 3339 to the second in UTC ("Z"), then the level.
  l->set_pattern("%Y-%m-%dT%H:%M:%SZ %^%l%$ %v", spdlog::pattern_time_type::utc);
  l->set_level(spdlog::level::info);
  l->flush_on(spdlog::level::info);
  // The new logger is complete before the lock is taken, so other threads get the old one or the
  // finished one.
  std::lock_guard lock(setUpMutex);
  current = std::move(l);
}

// The message "sent" with the fields to (a b) and n (3) gives: sent to="a b" n=3
std::string formatRecord(std::string_view message, std::initializer_list<Field> fields) {
  std::string out(message);
  for (const auto& [key, value] : fields) {
    out += ' ';
    out += key;
    out += '=';
    if (needsQuotes(value)) {
      appendQuoted(out, value);
    } else {
      out += value;
    }
  }
  return out;
}

void info(std::string_view message, std::initializer_list<Field> fields) {
  // The record is passed as finished text, not as a format string, so braces in a value are
  // printed as they are.
  logger()->info(formatRecord(message, fields));
}

void warn(std::string_view message, std::initializer_list<Field> fields) {
  logger()->warn(formatRecord(message, fields));
}

}  // namespace tamrok::log
