// SPDX-License-Identifier: Apache-2.0
// What the batch commands share: the lines' loop with its error and fatal-stop accounting, and
// the output of addresses and errors.
#pragma once

#include <stdint.h>

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "sim/board.h"
#include "tools/input/batch_lines.h"
#include "tools/vocabulary/json_out.h"
#include "tools/simulation/simulated_platform.h"

namespace earlyio {

// One line's work: parse `line` (with readable padding up to `capacity`), answer it into
// `out` without the line's end, and return true; or return false with *error set, having
// written nothing.
// When the request ended in fatal stops, their messages go to *fatal (empty on entry), each
// ending in "\n"; warnings about the request go to *warnings the same way.
using BatchLineHandler = std::function<bool(
    simdjson::ondemand::parser& parser, std::string_view line, size_t capacity, JsonOut& out,
    std::string* error, std::string* fatal, std::string* warnings)>;

// Runs every line of `source` (the file `path`) through `handler`, one output line per input
// line (a blank line is skipped, unanswered); a line that fails becomes {"error": "line N: ..."},
// a fatal stop one line on `err` ("line N: fatal stop: ...") after the line's answer, and so
// does a warning ("line N: warning: ..."). Returns 2 if any line failed, else 3 if any ended in
// fatal stops, else 0; closes with a count line on `err` for each of the two. When no further
// input is at hand, the answers and messages so far are flushed, so that a pipe is answered line
// by line. `out` and `err` may share one stream buffer. A read error stops the batch with one
// line on `err` naming the file and the reason (2); a failed write to `out` stops it silently
// (1), for the caller to report.
int RunBatch(BatchSource& source, const std::string& path, std::ostream& out, std::ostream& err,
             std::string_view command, const BatchLineHandler& handler);

// Opens a batch input ("-": standard input, read through its descriptor when `stdin_stream` is
// std::cin) and runs it.
int RunBatchFile(const std::string& path, std::istream& stdin_stream, std::ostream& out,
                 std::ostream& err, std::string_view command, const BatchLineHandler& handler);

// The document's object: checks that the line holds one JSON object and nothing after it.
bool LineObject(simdjson::ondemand::parser& parser, std::string_view line, size_t capacity,
                simdjson::ondemand::document* doc, simdjson::ondemand::object* object,
                std::string* error);
// After the object's fields were read: nothing but white space may follow.
bool LineEnds(simdjson::ondemand::document& doc, std::string* error);

}  // namespace earlyio
