// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/number.h"
#include "tools/input/json_input.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "tools/vocabulary/input_error.h"
#include "tools/input/input_file.h"

namespace earlyio {

namespace {

using nlohmann::json;

// "line L, column C" of the byte at `offset`.
std::string Position(const std::string& text, size_t offset) {
  size_t line = 1, column = 1;
  // A byte-order mark takes no column.
  const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (size_t i = start; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the nesting first goes deeper than the limit, or npos. Brackets inside strings do not
// count.
size_t TooDeep(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        return i;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string::npos;
}

// The offset of the `n`th key (0-based) of the text, in document order: a string followed by
// a colon is a key wherever it is. npos when there are fewer.
size_t KeyOffset(const std::string& text, size_t n) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') {
      continue;
    }
    const size_t start = i;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      i += text[i] == '\\' ? 1 : 0;
    }
    size_t after = text.find_first_not_of(" \t\r\n", i + 1);
    if (after != std::string::npos && text[after] == ':' && n-- == 0) {
      return start;
    }
  }
  return std::string::npos;
}

// The keys of the objects being read, innermost last, to find a key given twice.
struct OpenObject {
  std::set<std::string> keys;
  std::string name;  // the key that holds this object, dotted from the top
  std::string last;  // the latest key read in it
};

}  // namespace

json ParseJsonFile(const std::string& text, const std::string& path,
                   std::vector<std::string>* top_keys) {
  const std::string name = InputName(path);
  // The parser takes a raw NUL for the end of its input and would drop what follows.
  size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    throw InputError(name + ": a NUL byte at " + Position(text, nul));
  }
  size_t deep = TooDeep(text);
  if (deep != std::string::npos) {
    throw InputError(name + ": nested deeper than " + std::to_string(kMaxJsonDepth) +
                     " levels at " + Position(text, deep));
  }
  std::vector<OpenObject> open;
  size_t keys_read = 0;
  auto check = [&](int /*depth*/, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      std::string inner;
      if (!open.empty()) {
        inner =
            open.back().name.empty() ? open.back().last : open.back().name + "." + open.back().last;
      }
      open.push_back(OpenObject{{}, inner, ""});
    } else if (event == json::parse_event_t::object_end) {
      open.pop_back();
    } else if (event == json::parse_event_t::key && !open.empty()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      OpenObject& object = open.back();
      if (!object.keys.insert(key).second) {
        std::string full = object.name.empty() ? key : object.name + "." + key;
        const size_t at = KeyOffset(text, keys_read);
        throw InputError(name + ": " + Excerpt(full) + ": given twice" +
                         (at == std::string::npos ? "" : " (" + Position(text, at) + ")"));
      }
      ++keys_read;
      object.last = key;
      if (top_keys != nullptr && open.size() == 1) {
        top_keys->push_back(key);
      }
    }
    return true;
  };
  try {
    return json::parse(text, check);
  } catch (const json::parse_error& e) {
    throw InputError(name + ": not valid JSON at " + Position(text, e.byte > 0 ? e.byte - 1 : 0));
  } catch (const json::exception&) {
    throw InputError(name + ": not valid JSON");
  }
}

namespace {

// The byte offset of the value at `path` (keys joined by '.', list indexes as [i]), or npos.
size_t ValueOffset(const std::string& text, std::string_view path) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const size_t skipped = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? 3 : 0;
  simdjson::padded_string padded(text.data() + skipped, text.size() - skipped);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  simdjson::ondemand::value value;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS ||
      doc.get_value().get(value) != simdjson::SUCCESS) {
    return std::string::npos;
  }
  while (!path.empty()) {
    if (path[0] == '[') {
      size_t close = path.find(']');
      uint64_t index = 0;
      if (close == std::string_view::npos ||
          ParseTextNumber(path.substr(1, close - 1), &index) != TextNumber::kOk) {
        return std::string::npos;
      }
      path.remove_prefix(close + 1);
      simdjson::ondemand::array array;
      if (value.get_array().get(array) != simdjson::SUCCESS) {
        return std::string::npos;
      }
      bool found = false;
      for (auto element : array) {
        if (index-- == 0) {
          found = element.get(value) == simdjson::SUCCESS;
          break;
        }
      }
      if (!found) {
        return std::string::npos;
      }
      continue;
    }
    if (path[0] == '.') {
      path.remove_prefix(1);
    }
    size_t end = path.find_first_of(".[");
    std::string_view key = path.substr(0, end);
    path.remove_prefix(key.size());
    simdjson::ondemand::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS ||
        object.find_field_unordered(key).get(value) != simdjson::SUCCESS) {
      return std::string::npos;
    }
  }
  // The value's first token, '[' or '{' for a list or an object.
  std::string_view token;
  token = value.raw_json_token();
  return skipped + static_cast<size_t>(token.data() - padded.data());
}

}  // namespace

std::string WithValuePosition(const std::string& message, const std::string& text,
                              const std::string& name) {
  const std::string head = name + ": ";
  // A key given twice carries its position already.
  if (message.compare(0, head.size(), head) != 0 ||
      message.find(" given twice") != std::string::npos) {
    return message;
  }
  const bool unknown_key = message.find(": unknown key") != std::string::npos;
  size_t end = message.find(": ", head.size());
  if (end == std::string::npos) {
    return message;
  }
  std::string_view path(message.data() + head.size(), end - head.size());
  size_t offset;
  try {
    offset = ValueOffset(text, path);
  } catch (const simdjson::simdjson_error&) {
    return message;
  }
  if (offset == std::string::npos) {
    return message;
  }
  if (unknown_key) {
    // The key before its value: back over the colon to the key's opening quote.
    size_t colon = text.rfind(':', offset);
    size_t close = colon == std::string::npos ? colon : text.rfind('"', colon);
    size_t open =
        close == std::string::npos || close == 0 ? std::string::npos : text.rfind('"', close - 1);
    while (open != std::string::npos && open > 0 && text[open - 1] == '\\') {
      open = text.rfind('"', open - 1);
    }
    if (open == std::string::npos) {
      return message;
    }
    offset = open;
  }
  return message + " (" + Position(text, offset) + ")";
}

std::string DidYouMean(std::string_view key, const std::vector<std::string_view>& names) {
  // The name within a small edit distance, nearest first: a typo (a letter left out, added,
  // changed, or two swapped), not another word.
  std::string_view best;
  size_t best_distance = std::max<size_t>(2, key.size() / 4) + 1;
  for (std::string_view name : names) {
    std::vector<std::vector<size_t>> d(key.size() + 1, std::vector<size_t>(name.size() + 1));
    for (size_t i = 0; i <= key.size(); ++i) {
      for (size_t j = 0; j <= name.size(); ++j) {
        if (i == 0 || j == 0) {
          d[i][j] = i + j;
          continue;
        }
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                            d[i - 1][j - 1] + (key[i - 1] == name[j - 1] ? 0u : 1u)});
        if (i > 1 && j > 1 && key[i - 1] == name[j - 2] && key[i - 2] == name[j - 1]) {
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
      }
    }
    if (d[key.size()][name.size()] < best_distance) {
      best_distance = d[key.size()][name.size()];
      best = name;
    }
  }
  return best.empty() ? "" : "; did you mean " + std::string(best) + "?";
}

std::string Shown(const json& value) {
  return Excerpt(value.dump());
}

uint64_t JsonNumber(const json& value, uint64_t max, const std::string& where, NumberKind kind) {
  if (value.is_number_unsigned()) {
    uint64_t n = value.get<uint64_t>();
    if (n > max) {
      throw InputError(OutOfRange(where, std::to_string(n), max, kind));
    }
    return n;
  }
  if (value.is_number_float() && value.get<double>() >= 18446744073709551616.0) {
    // A whole number above 2^64: the parser keeps it as a floating-point number.
    throw InputError(OutOfRange(where, Shown(value), max, kind));
  }
  if (value.is_number()) {
    throw InputError(NotAWholeNumber(where, Shown(value), max, kind));
  }
  if (value.is_string()) {
    return ParseNumber(value.get<std::string>(), max, where, kind);
  }
  throw InputError(where + ": " + Shown(value) + " is not a number");
}

}  // namespace earlyio
