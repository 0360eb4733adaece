#pragma once
// The process-wide console logger: human-readable lines with an RFC 3339 time stamp, a level,
// a fixed message and key=value fields. Only info and warning are used. It does not decide what
// is logged; callers never pass secrets (tokens stay out of every field).

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tamrok::log {

using Field = std::pair<std::string_view, std::string_view>;

// Sets up the logger writing to `stream` (stdout for the client). Safe to call again.
void setUp(std::FILE* stream = stdout);

void info(std::string_view message, std::initializer_list<Field> fields = {});
void warn(std::string_view message, std::initializer_list<Field> fields = {});

// Renders a record's text after the time stamp and level: `message key=value ...`. Values
// with spaces or quotes are quoted.
std::string formatRecord(std::string_view message, std::initializer_list<Field> fields);

}  // namespace tamrok::log
