// SPDX-License-Identifier: Apache-2.0
#include "tools/report/decode_report.h"

#include <algorithm>

#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/json_out.h"

namespace earlyio {

namespace {

// `text` and spaces to `width` characters, and one more.
std::string Column(std::string text, size_t width) {
  // Shorter text is padded to `width` and longer text is kept whole; one space always follows. For
  // example, Column("bus", 5) gives "bus" and three spaces.
  text.resize(std::max(text.size(), width), ' ');
  return text + ' ';
}

}  // namespace

// An optional second argument is shown in brackets, for example "NAME WORD [CSR_OFFSET]".
std::string Usage(const DecodableRegister& reg) {
  std::string text = reg.name;
  text.append(" ").append(reg.arguments[0].name);
  if (reg.arguments[1].name != nullptr) {
    text.append(" [").append(reg.arguments[1].name).append("]");
  }
  return text;
}

namespace {

// A one-bit field reads as 0 or 1; a wider one in hex, as wide as its largest value.
std::string FieldValueText(const DecodedField& field) {
  // A field is one bit wide exactly when its bit text has no ':'. Wider fields print the placed
  // value, not the value shifted down.
  return field.bits.find(':') == std::string::npos ? std::to_string(field.value)
                                                   : Hex(field.value, field.digits);
}

}  // namespace

void PrintJson(const RegisterList& list, std::ostream& out) {
  {
    JsonOut writer(out);
    writer.Char('[');
    for (size_t i = 0; i < list.count; ++i) {
      const DecodableRegister& reg = list.registers[i];
      writer.Raw(i == 0 ? "{\"name\": " : ", {\"name\": ").String(reg.name);
      writer.Raw(", \"arguments\": [");
      // Stops at the first argument with a null name, so a register lists one or two arguments;
      // every one after the first is marked optional.
      for (size_t a = 0; a < 2 && reg.arguments[a].name != nullptr; ++a) {
        // Every argument after the first may be left out.
        writer.Raw(a == 0 ? "{\"name\": " : ", {\"name\": ").String(reg.arguments[a].name);
        writer.Raw(", \"optional\": ").Bool(a != 0).Char('}');
      }
      writer.Raw("], \"help\": ").String(RegisterHelp(reg)).Char('}');
    }
    writer.Char(']');
    writer.EndLine();
  }
}

void PrintText(const RegisterList& list, std::ostream& out) {
  for (size_t i = 0; i < list.count; ++i) {
    // The usage is padded to 32 columns so that each register's help starts in the same column.
    out << Column(Usage(list.registers[i]), 32) << RegisterHelp(list.registers[i]) << "\n";
  }
}

void PrintText(const Decoded& decoded, std::ostream& out) {
  for (const DecodedWord& word : decoded.words) {
    out << word.name << " " << Hex(word.value, word.digits) << "\n";
    for (const DecodedField& field : word.fields) {
      // The name, bits and value are padded to 10, 5 and 6 columns. An empty meaning leaves
      // trailing spaces, which the loop below removes.
      std::string text = "  " + Column(field.name, 10) + Column(field.bits, 5) +
                         Column(FieldValueText(field), 6) + field.meaning;
      while (!text.empty() && text.back() == ' ') {
        text.pop_back();
      }
      out << text << "\n";
    }
  }
  for (const std::string& note : decoded.notes) {
    out << note << "\n";
  }
}

void PrintJson(const Decoded& decoded, std::ostream& out) {
  JsonOut json(out);
  json.Raw("{\"register\": ").String(decoded.name).Raw(", \"words\": [");
  for (size_t w = 0; w < decoded.words.size(); ++w) {
    const DecodedWord& word = decoded.words[w];
    json.Raw(w == 0 ? "{\"name\": " : ", {\"name\": ").String(word.name);
    json.Raw(", \"value\": ").Uint(word.value);
    json.Raw(", \"value_hex\": ").String(Hex(word.value, word.digits));
    json.Raw(", \"fields\": [");
    for (size_t f = 0; f < word.fields.size(); ++f) {
      const DecodedField& field = word.fields[f];
      json.Raw(f == 0 ? "{\"name\": " : ", {\"name\": ").String(field.name);
      json.Raw(", \"bits\": ").String(field.bits);
      // The number the bits hold; a field whose low bit is not the value's bit 0 (a register
      // offset in bits 7:2) also gives the value placed, as the text shows it.
      const uint32_t held = field.value >> field.value_low;
      json.Raw(", \"value\": ").Uint(held);
      // Rounds the width up to whole hex digits: a 6-bit field gets 2 digits and a 1-bit field
      // gets 1.
      json.Raw(", \"value_hex\": ").String(Hex(held, static_cast<int>(field.width + 3) / 4));
      if (field.value_low != 0) {
        json.Raw(", \"placed\": ").Uint(field.value);
        json.Raw(", \"placed_hex\": ").String(Hex(field.value, field.digits));
      }
      if (!field.meaning.empty()) {
        json.Raw(", \"meaning\": ").String(field.meaning);
      }
      json.Char('}');
    }
    json.Raw("]}");
  }
  json.Raw("]");
  // The segment key appears only with a base, and is null when the topology gave no segment.
  if (decoded.base) {
    json.Raw(", \"base\": ")
        .Uint(*decoded.base)
        .Raw(", \"base_hex\": ")
        .String(Hex(*decoded.base, 8));
    json.Raw(", \"segment\": ");
    if (decoded.segment) {
      json.Uint(*decoded.segment);
    } else {
      json.Null();
    }
  }
  json.Raw(", \"notes\": [");
  for (size_t i = 0; i < decoded.notes.size(); ++i) {
    json.Raw(i == 0 ? "" : ", ").String(decoded.notes[i]);
  }
  // Warnings appear only in the JSON, because the text renderer prints words and notes.
  json.Raw("], \"warnings\": [");
  for (size_t i = 0; i < decoded.warnings.size(); ++i) {
    json.Raw(i == 0 ? "" : ", ").String(decoded.warnings[i]);
  }
  json.Raw("]}");
  json.EndLine();
}

}  // namespace earlyio
