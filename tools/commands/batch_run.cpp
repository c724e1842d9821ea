// SPDX-License-Identifier: Apache-2.0
#include "common/register_layouts.h"
#include "tools/vocabulary/exit_status.h"
#include "tools/commands/batch_run.h"

#include <unistd.h>

#include <charconv>
#include <iostream>

#include <nlohmann/json.hpp>

#include "tools/input/batch_lines.h"
#include "tools/vocabulary/input_error.h"
#include "tools/input/input_file.h"
#include "tools/registers/box_names.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/message.h"
#include "earlyio/register_access.h"

namespace earlyio {

namespace {

// Large enough for any ordinary request line, so that the parser never grows on the hot path.
constexpr size_t kParserCapacity = 4096;

// Reads a line as JSON only to find where it breaks.
class SyntaxCheck : public nlohmann::json_sax<nlohmann::json> {
 public:
  size_t column = 0;  // 1-based; 0 while the text is valid

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    column = position == 0 ? 1 : position;
    return false;
  }
};

// A failed line's message: where its JSON breaks, when it does.
void NameTheBreak(std::string_view line, std::string* error) {
  SyntaxCheck check;
  nlohmann::json::sax_parse(line.begin(), line.end(), &check);
  if (check.column != 0) {
    *error = "not valid JSON at column " + std::to_string(check.column);
  }
}

// The handler, with a parser error that surfaces as an exception (a value read through a
// result that holds an error) turned into the line's error.
bool Handle(const BatchLineHandler& handler, simdjson::ondemand::parser& parser,
            std::string_view line, size_t capacity, JsonOut& json, std::string* error,
            std::string* fatal, std::string* warnings) {
  try {
    return handler(parser, line, capacity, json, error, fatal, warnings);
  } catch (const simdjson::simdjson_error&) {
    *error = "not valid JSON";
    return false;
  }
}

}  // namespace

int RunBatch(BatchSource& source, const std::string& path, std::ostream& out, std::ostream& err,
             std::string_view command, const BatchLineHandler& handler) {
  simdjson::ondemand::parser parser;
  if (parser.allocate(kParserCapacity) != simdjson::SUCCESS) {
    throw std::bad_alloc();
  }
  JsonOut json(out);
  BatchLines lines(source, kMaxBatchLine, [&json, &out, &err] {
    json.Flush();
    out.flush();
    err.flush();
  });
  // Standard output and standard error through one buffer (`2>&1`): a line's stops follow its
  // answer there, so the answers before them are handed over first.
  const bool one_buffer = out.rdbuf() == err.rdbuf();
  std::string error;
  error.reserve(256);
  std::string stops;
  std::string warnings;
  std::string stop_lines;
  size_t failed = 0;
  size_t fatal_lines = 0;
  size_t asked = 0;  // the lines that are not blank: the ones answered
  std::string_view line;
  for (;;) {
    BatchLines::Result result = lines.Next(&line);
    if (result == BatchLines::kEnd) {
      break;
    }
    if (result == BatchLines::kReadError) {
      json.Flush();
      Say(err, command, ReadFailure(path, source.error()));
      return kExitBadInput;
    }
    // A blank line asks nothing and gets no answer, as a JSON-lines reader skips it.
    if (result == BatchLines::kLine && line.find_first_not_of(" \t") == std::string_view::npos) {
      continue;
    }
    ++asked;
    stops.clear();
    warnings.clear();
    if (result == BatchLines::kTooLong) {
      error = std::to_string(lines.too_long()) + " bytes, longer than the limit of " +
              std::to_string(kMaxBatchLine) + " bytes";
    }
    if (result == BatchLines::kLine &&
        Handle(handler, parser, line, lines.Capacity(line), json, &error, &stops, &warnings)) {
      fatal_lines += stops.empty() ? 0 : 1;
    } else {
      if (result == BatchLines::kLine) {
        NameTheBreak(line, &error);
      }
      ++failed;
      std::string text = "line " + std::to_string(lines.number()) + ": " + error;
      json.Raw("{\"error\": ").String(text).Char('}');
    }
    json.EndLine();
    if (!stops.empty() || !warnings.empty()) {
      if (one_buffer) {
        json.Flush();
      }
      // Written as one block: the stream's formatting would cost as much as the rest of the line.
      char number[24];
      char* number_end = std::to_chars(number, number + sizeof number, lines.number()).ptr;
      stop_lines.clear();
      for (size_t at = 0, end; at < warnings.size(); at = end + 1) {
        end = warnings.find('\n', at);
        AppendMessagePrefix(&stop_lines, command);
        stop_lines.append("line ").append(number, number_end).append(": warning: ");
        stop_lines.append(warnings, at, end - at).push_back('\n');
      }
      for (size_t at = 0, end; at < stops.size(); at = end + 1) {
        end = stops.find('\n', at);
        AppendMessagePrefix(&stop_lines, command);
        stop_lines.append("line ").append(number, number_end).append(": fatal stop: ");
        stop_lines.append(stops, at, end - at).push_back('\n');
      }
      err.write(stop_lines.data(), static_cast<std::streamsize>(stop_lines.size()));
    }
    if (out.bad()) {
      return kExitWriteError;
    }
  }
  json.Flush();
  out.flush();
  if (out.bad()) {
    return kExitWriteError;
  }
  const char* of_lines = asked == 1 ? " line" : " lines";
  if (failed > 0) {
    Say(err, command,
        std::to_string(failed) + " of " + std::to_string(asked) + of_lines + " not understood");
  }
  if (fatal_lines > 0) {
    Say(err, command,
        std::to_string(fatal_lines) + " of " + std::to_string(asked) + of_lines +
            " ended in fatal stops");
  }
  if (failed > 0) {
    return kExitBadInput;
  }
  return fatal_lines > 0 ? kExitFatalStop : kExitOk;
}

int RunBatchFile(const std::string& path, std::istream& stdin_stream, std::ostream& out,
                 std::ostream& err, std::string_view command, const BatchLineHandler& handler) {
  if (path == "-" && &stdin_stream != &std::cin) {
    BatchSource source(stdin_stream);
    return RunBatch(source, path, out, err, command, handler);
  }
  const int fd = OpenInput(path);
  BatchSource source(fd);
  int status = RunBatch(source, path, out, err, command, handler);
  if (fd != STDIN_FILENO) {
    close(fd);
  }
  return status;
}

bool LineObject(simdjson::ondemand::parser& parser, std::string_view line, size_t capacity,
                simdjson::ondemand::document* doc, simdjson::ondemand::object* object,
                std::string* error) {
  // Dropped before the first line alone (BatchLines); elsewhere it is a line's first bytes.
  if (line.starts_with("\xEF\xBB\xBF")) {
    *error = "a byte-order mark, which is skipped only before the first line";
    return false;
  }
  simdjson::padded_string_view text(line.data(), line.size(), capacity);
  if (parser.iterate(text).get(*doc) != simdjson::SUCCESS ||
      doc->get_object().get(*object) != simdjson::SUCCESS) {
    *error = "not a JSON object";
    return false;
  }
  return true;
}

bool LineEnds(simdjson::ondemand::document& doc, std::string* error) {
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == simdjson::SUCCESS) {
    *error = "text after the JSON object";
    return false;
  }
  return true;
}

}  // namespace earlyio
