// SPDX-License-Identifier: Apache-2.0
// A result's fields, declared once: a report declares `template <typename To> void Fields(const
// Result&, To& to)`, which names each field with its key, its kind and how its value is got
// (to.Number("box_type", r.box)). Two walkers read that declaration: JsonFields writes the JSON
// answer through the one writer's structured API, FieldKeys lists the keys for the help, the man
// page and the docs. A new field is one line in the declaration, and appears in both.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/json_out.h"

namespace earlyio {

// Writes the fields as JSON: {"key": value, ...} on one line.
class JsonFields {
 public:
  explicit JsonFields(JsonOut& out) : out_(out) {}

  void Number(std::string_view key, uint64_t value) { out_.Key(key).Number(value); }
  // "0x" and `digits` hexadecimal digits, as a string.
  void Hex(std::string_view key, uint64_t value, int digits) {
    out_.Key(key).Text(hextext::Hex(value, digits));
  }
  void Text(std::string_view key, std::string_view value) { out_.Key(key).Text(value); }
  void Flag(std::string_view key, bool value) { out_.Key(key).Flag(value); }
  // The value, or null when there is none.
  void NumberOrNull(std::string_view key, bool present, uint64_t value) {
    present ? out_.Key(key).Number(value) : out_.Key(key).Null();
  }
  void HexOrNull(std::string_view key, bool present, uint64_t value, int digits) {
    present ? Hex(key, value, digits) : void(out_.Key(key).Null());
  }
  template <typename List>
  void Numbers(std::string_view key, const List& values) {
    out_.Key(key).BeginArray();
    for (const auto& value : values) {
      out_.Number(value);
    }
    out_.EndArray();
  }
  // A list of objects, each with the fields `each(item, to)` declares.
  template <typename List, typename Each>
  void Objects(std::string_view key, const List& items, Each each) {
    out_.Key(key).BeginArray();
    for (const auto& item : items) {
      out_.BeginObject();
      each(item, *this);
      out_.EndObject();
    }
    out_.EndArray();
  }
  // Fields that only some answers have: those for which `present` holds, which `when` names
  // for the key lists ("on a miss").
  template <typename Declare>
  void When(bool present, const char* /*when*/, Declare declare) {
    if (present) {
      declare();
    }
  }

 private:
  JsonOut& out_;
};

// Lists the keys of the top-level fields, each once, in the declaration's order, with the ones
// that only some answers have.
class FieldKeys {
 public:
  struct Key {
    std::string name;
    const char* when;  // declared under When: which answers have it ("on a miss"); else nullptr
  };
  const std::vector<Key>& keys() const { return keys_; }

  void Number(std::string_view key, uint64_t) { Add(key); }
  void Hex(std::string_view key, uint64_t, int) { Add(key); }
  void Text(std::string_view key, std::string_view) { Add(key); }
  void Flag(std::string_view key, bool) { Add(key); }
  void NumberOrNull(std::string_view key, bool, uint64_t) { Add(key); }
  void HexOrNull(std::string_view key, bool, uint64_t, int) { Add(key); }
  template <typename List>
  void Numbers(std::string_view key, const List&) {
    Add(key);
  }
  template <typename List, typename Each>
  void Objects(std::string_view key, const List&, Each) {
    Add(key);
  }
  template <typename Declare>
  void When(bool, const char* when, Declare declare) {
    const char* outer = when_;
    when_ = when;
    declare();
    when_ = outer;
  }

 private:
  void Add(std::string_view key) {
    if (nesting_ == 0) {
      keys_.push_back({std::string(key), when_});
    }
  }
  std::vector<Key> keys_;
  const char* when_ = nullptr;
  int nesting_ = 0;
};

// The keys of a result type's declaration.
template <typename Result>
std::vector<FieldKeys::Key> KeysOf(const Result& sample) {
  FieldKeys keys;
  Fields(sample, keys);
  return keys.keys();
}

// {"a", "b" (on a hit), "c", "d" (on a miss), "e"}: a key list as the help gives it, each run
// of keys declared under one When followed by when they are there.
std::string KeyListText(const std::vector<FieldKeys::Key>& keys);

// The JSON object of the result's fields, without the line's end.
template <typename Result>
void WriteFields(JsonOut& out, const Result& result) {
  JsonFields to(out);
  out.BeginObject();
  Fields(result, to);
  out.EndObject();
}

}  // namespace earlyio
