#pragma once
// Writing values as compact JSON text: for the page (keys in the value's own order) and for
// request bodies to the service (keys sorted, one line feed after the value).
//
// Both forms write <, > and & inside strings as \u003c, \u003e and \u0026 (and U+2028 and
// U+2029 as escapes), so the text is safe to lay into a script or an HTML page. The writer
// does not decide which keys a record has; that is the records' job.

#include <string>
#include <string_view>

#include "json/value.h"
#include "support/result.h"

namespace tamrok::json {

// Compact JSON, keys in the order the value holds them, no line feed at the end. Fails on a
// string that is not valid UTF-8 and on a number that is not finite.
Result<std::string> writeCompact(const Value& value);

// As writeCompact, but every object's keys in ascending byte order (at every depth), and one
// line feed after the value: the exact form of a request body.
Result<std::string> writeRequestBody(const Value& value);

// The escaping both forms apply, for a JSON text written elsewhere: <, >, &, U+2028 and U+2029
// as \u escapes. `text` must be valid JSON (outside its strings none of these appear).
std::string escapeForScript(std::string_view text);

}  // namespace tamrok::json
