// SPDX-License-Identifier: Apache-2.0
#include "tools/commands/decode_command.h"

#include <algorithm>

#include "tools/cli/exit_status.h"
#include "tools/input/input_error.h"
#include "tools/input/number.h"
#include "tools/registers/register_decode.h"
#include "tools/report/hex_text.h"
#include "tools/report/json_out.h"
#include "tools/report/message.h"

namespace earlyio {

namespace {

const DecodableRegister* FindRegister(const std::string& name) {
  for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
    if (name == kDecodableRegisters[i].name) {
      return &kDecodableRegisters[i];
    }
  }
  return nullptr;
}

std::string RegisterNames() {
  std::string names;
  for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
    names.append(i == 0 ? "" : ", ").append(kDecodableRegisters[i].name);
  }
  return names;
}

// `text` and spaces to `width` characters, and one more.
std::string Column(std::string text, size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text + ' ';
}

std::string Usage(const DecodableRegister& reg) {
  std::string text = reg.name;
  text.append(" ").append(reg.arguments[0].name);
  if (reg.arguments[1].name != nullptr) {
    text.append(" [").append(reg.arguments[1].name).append("]");
  }
  return text;
}

// A one-bit field reads as 0 or 1; a wider one in hex, as wide as its largest value.
std::string FieldValueText(const DecodedField& field) {
  return field.bits.find(':') == std::string::npos ? std::to_string(field.value)
                                                   : Hex(field.value, field.digits);
}

void PrintList(bool json, std::ostream& out) {
  if (json) {
    JsonOut writer(out);
    writer.Char('[');
    for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
      const DecodableRegister& reg = kDecodableRegisters[i];
      writer.Raw(i == 0 ? "{\"name\": " : ", {\"name\": ").String(reg.name);
      writer.Raw(", \"arguments\": [");
      for (size_t a = 0; a < 2 && reg.arguments[a].name != nullptr; ++a) {
        writer.Raw(a == 0 ? "" : ", ").String(reg.arguments[a].name);
      }
      writer.Raw("], \"help\": ").String(RegisterHelp(reg)).Char('}');
    }
    writer.Char(']');
    writer.EndLine();
    return;
  }
  for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
    out << Column(Usage(kDecodableRegisters[i]), 32) << RegisterHelp(kDecodableRegisters[i])
        << "\n";
  }
}

void PrintText(const Decoded& decoded, std::ostream& out) {
  for (const DecodedWord& word : decoded.words) {
    out << word.name << " " << Hex(word.value, word.digits) << "\n";
    for (const DecodedField& field : word.fields) {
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
      json.Raw(", \"value\": ").Uint(field.value);
      json.Raw(", \"value_hex\": ").String(Hex(field.value, field.digits));
      if (!field.meaning.empty()) {
        json.Raw(", \"meaning\": ").String(field.meaning);
      }
      json.Char('}');
    }
    json.Raw("]}");
  }
  json.Raw("], \"notes\": [");
  for (size_t i = 0; i < decoded.notes.size(); ++i) {
    json.Raw(i == 0 ? "" : ", ").String(decoded.notes[i]);
  }
  json.Raw("], \"warnings\": [");
  for (size_t i = 0; i < decoded.warnings.size(); ++i) {
    json.Raw(i == 0 ? "" : ", ").String(decoded.warnings[i]);
  }
  json.Raw("]}");
  json.EndLine();
}

}  // namespace

int RunDecode(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
  if (options.list) {
    if (!options.name.empty()) {
      err << "earlyio decode: --list names every register; give it without one\n";
      return kExitBadInput;
    }
    PrintList(options.json, out);
    return kExitOk;
  }
  const DecodableRegister* reg = FindRegister(options.name);
  if (reg == nullptr) {
    err << "earlyio decode: ";
    if (options.name.empty()) {
      err << "name a register";
    } else {
      err << "'" << Excerpt(options.name) << "' is not a register";
    }
    err << "; the registers are " << RegisterNames() << " (earlyio decode --list)\n";
    return kExitBadInput;
  }
  const size_t most = reg->arguments[1].name != nullptr ? 2 : 1;
  if (options.values.empty() || options.values.size() > most) {
    err << "earlyio decode: " << reg->name << " takes "
        << (most == 1 ? "one value" : "one or two values") << ": earlyio decode " << Usage(*reg)
        << "\n";
    return kExitBadInput;
  }
  Decoded decoded;
  try {
    std::vector<uint32_t> values;
    for (size_t i = 0; i < options.values.size(); ++i) {
      const DecodeArgument& argument = reg->arguments[i];
      values.push_back(static_cast<uint32_t>(
          ParseNumber(options.values[i], argument.max, argument.name, NumberKind::kHexValue)));
    }
    decoded = reg->decode(values);
  } catch (const InputError& e) {
    Say(err, "decode", reg->name + std::string(": ") + e.what());
    return kExitBadInput;
  }
  if (options.json) {
    PrintJson(decoded, out);
  } else {
    PrintText(decoded, out);
  }
  for (const std::string& warning : decoded.warnings) {
    Say(err, "decode", "warning: " + warning);
  }
  return kExitOk;
}

}  // namespace earlyio
