// SPDX-License-Identifier: Apache-2.0
#include "tools/docs/man_page.h"

#include <sstream>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "tools/cli/application.h"
#include "tools/cli/command_line.h"
#include "tools/vocabulary/exit_status.h"
#include "tools/docs/command_tree.h"
#include "tools/docs/file_formats.h"
#include "tools/vocabulary/number.h"

namespace earlyio::docs {

namespace {

// The widest example line: the page's text width at 80 columns, less the indentation.
constexpr size_t kExampleWidth = 70;

// The code point of the UTF-8 sequence at `text[i]`, and its length in `length`; a byte that
// starts no valid sequence stands for itself.
unsigned CodePoint(const std::string& text, size_t i, size_t& length) {
  // The lead byte fixes how many continuation bytes follow: 0xF0 and up three, 0xE0 and up two,
  // 0xC0 and up one. Any other byte, including a stray continuation byte 0x80–0xBF, has none and
  // stands for itself.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned first = byte(i);
  size_t extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
  // The last byte of the sequence sits at i + extra, which must lie inside the text. A sequence
  // cut short at the end falls back to the lead byte alone.
  if (extra == 0 || i + extra >= text.size()) {
    length = 1;
    return first;
  }
  // The mask 0x3F >> extra keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
  // three, 0x07 for four. For example, 0xC3 0xA9 gives 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29
  // = 0xE9 with length 2.
  unsigned value = first & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    // A byte that is not of the form 10xxxxxx ends the attempt. The lead byte is returned with
    // length 1, so the caller decodes the following byte on its own.
    if ((byte(i + k) & 0xC0) != 0x80) {
      length = 1;
      return first;
    }
    value = value << 6 | (byte(i + k) & 0x3F);
  }
  length = extra + 1;
  return value;
}

// A line of roff text, filled by the formatter; `line` holds no line break.
std::string TextLine(const std::string& line) {
  // Escaping comes first; then leading spaces are dropped, because roff starts a new output line
  // at a text line that begins with a space. A line of only spaces becomes empty, which Paragraphs
  // takes as a paragraph break.
  std::string escaped = RoffText(line);
  size_t start = escaped.find_first_not_of(' ');
  return start == std::string::npos ? "" : escaped.substr(start);
}

// Text whose own line breaks are kept (`.br` between lines), empty lines as paragraphs.
std::string Paragraphs(const std::string& text) {
  // Consecutive text lines are joined with .br so that the source's own breaks show. For example,
  // "a\nb\n\nc" becomes "a\n.br\nb\n.PP\nc\n".
  std::string out;
  std::istringstream lines(text);
  std::string line;
  bool previous_text = false;
  while (std::getline(lines, line)) {
    std::string roff = TextLine(line);
    // An empty or blank line gives .PP and clears previous_text, so the line after a paragraph
    // break gets no extra .br before it.
    if (roff.empty()) {
      out += ".PP\n";
      previous_text = false;
      continue;
    }
    if (previous_text) {
      out += ".br\n";
    }
    out += roff + "\n";
    previous_text = true;
  }
  return out;
}

// The text is escaped inside the font change, so hyphens in option names come out as \-. \fR
// returns to the roman font rather than to whatever font came before.
std::string Bold(const std::string& text) {
  return "\\fB" + RoffText(text) + "\\fR";
}

std::string Italic(const std::string& text) {
  return "\\fI" + RoffText(text) + "\\fR";
}

// "--board FILE", "-o, --output FILE" with fonts.
std::string OptionHead(const CLI::Option& option) {
  // Every name of the option is listed, joined by ", ". The value name follows in italic, with "
  // ..." when the option takes more than one value.
  std::string head;
  for (const std::string& name : OptionNames(option)) {
    head += (head.empty() ? "" : ", ") + Bold(name);
  }
  const std::string value = ValueName(option);
  if (!value.empty()) {
    head += " " + Italic(value);
    if (option.get_expected_max() > 1) {
      head += " ...";
    }
  }
  return head;
}

// "--box BOX", "--file FILE ..." with fonts.
std::string SynopsisWords(const CLI::Option& option) {
  // Only the first name goes into a synopsis, so OptionNames must give at least one name here.
  std::string words = Bold(OptionNames(option).front());
  const std::string value = ValueName(option);
  if (!value.empty()) {
    words += " " + Italic(value) + (option.get_expected_max() > 1 ? " ..." : "");
  }
  return words;
}

// One command's synopsis: required options and positionals plain, others in brackets. Options
// that one request needs and a batch does without are a choice: {--box BOX ... | --batch FILE}.
std::string Synopsis(const Command& command) {
  // A command with subcommands shows only its path and SUBCOMMAND, none of its options; each
  // subcommand gets its own synopsis line.
  std::string line = Bold(command.path);
  if (!command.subcommands.empty()) {
    return line + " " + Italic("SUBCOMMAND") + " ...";
  }
  // First pass: the options a single request needs, but a batch does without, are gathered into
  // one group, and the batch-kind option is remembered. If several options are batch-kind, the
  // last one found is kept.
  std::string request;
  const CLI::Option* batch = nullptr;
  for (const CLI::Option* option : command.options) {
    if (RequiredUnlessBatch(command.path, *option)) {
      request += (request.empty() ? "" : " ") + SynopsisWords(*option);
    } else if (const OptionRow* row = RowOf(command.path, *option);
               row != nullptr && row->kind == ValueKind::kBatch) {
      batch = option;
    }
  }
  // The brace choice is written only when both a request group and a batch option exist. For
  // example: "earlyio csr {--box BOX --offset OFFSET | --batch FILE}".
  if (!request.empty() && batch != nullptr) {
    line += " {" + request + " | " + SynopsisWords(*batch) + "}";
  }
  // Second pass: --help is never shown. When a request group was gathered, its options and the
  // batch option are skipped here. Every other option follows, plain when required and in brackets
  // otherwise.
  for (const CLI::Option* option : command.options) {
    if (option->get_name() == "--help" ||
        (!request.empty() && (option == batch || RequiredUnlessBatch(command.path, *option)))) {
      continue;
    }
    const std::string words = SynopsisWords(*option);
    line += option->get_required() ? " " + words : " [" + words + "]";
  }
  // Positionals come after all options, as italic value names. One that takes several values gets
  // " ..." and is bracketed unless required.
  for (const CLI::Option* positional : command.positionals) {
    const std::string name =
        Italic(ValueName(*positional)) + (positional->get_expected_max() > 1 ? " ..." : "");
    line += positional->get_required() ? " " + name : " [" + name + "]";
  }
  return line;
}

std::string CommandSection(const Command& command) {
  // Each leaf or group command gets a subsection headed by its path. The path is escaped and
  // placed in quotes, so a path with spaces stays one heading argument.
  std::string out = ".SS \"" + RoffText(command.path) + "\"\n";
  out += Synopsis(command) + "\n.PP\n";
  out += Paragraphs(command.app->get_description());
  // Positionals and options become tagged paragraphs (.TP): the tag line is the name, and the help
  // text is laid out by Paragraphs below it. Positionals are listed first.
  for (const CLI::Option* positional : command.positionals) {
    out +=
        ".TP\n" + Italic(ValueName(*positional)) + "\n" + Paragraphs(positional->get_description());
  }
  for (const CLI::Option* option : command.options) {
    out += ".TP\n" + OptionHead(*option) + "\n" + Paragraphs(option->get_description());
  }
  // Only the notes FooterNotes draws from the footer are printed, as a trailing paragraph. An
  // empty result adds nothing.
  const std::string notes = FooterNotes(command.app->get_footer());
  if (!notes.empty()) {
    out += ".PP\n" + Paragraphs(notes);
  }
  return out;
}

// The exit status table: "N meaning" lines after its heading.
std::string ExitStatusSection() {
  std::string out = ".SH \"EXIT STATUS\"\n";
  // One tagged paragraph per row of kExitStatuses, in table order: the numeric code in bold as the
  // tag, and its meaning below it.
  for (size_t i = 0; i < kExitStatusCount; ++i) {
    const ExitStatusRow& row = kExitStatuses[i];
    out +=
        ".TP\n" + Bold(std::to_string(row.code)) + "\n" + TextLine(std::string(row.meaning)) + "\n";
  }
  return out;
}

std::string ExamplesSection(const std::string& firmware_dir) {
  std::string out = ".SH EXAMPLES\n";
  for (const Example& example : Examples(firmware_dir)) {
    // Every example is run through the real command-line check. A non-empty refusal aborts the
    // page with the parser's message, so the page cannot be built with an example that the program
    // would reject.
    std::string problem = CommandLineRefusal(example.args);
    if (!problem.empty()) {
      throw std::runtime_error("an example the command line refuses: " + problem);
    }
    // Lines of at most kExampleWidth characters, continued with a backslash as a shell
    // reads them.
    std::vector<std::string> lines{"earlyio"};
    for (const std::string& arg : example.args) {
      // The test counts the joining space and room for a trailing " \". For example, a line of 60
      // characters and the 9-character "--apriori" give 60 + 1 + 9 + 2 = 72 > 70: the line is
      // closed with " \" and the word starts a new line indented by four spaces. An argument
      // longer than the width is never split.
      if (lines.back().size() + 1 + arg.size() + 2 > kExampleWidth) {
        lines.back() += " \\";
        lines.push_back("    ");
      } else {
        lines.back() += " ";
      }
      lines.back() += arg;
    }
    // The description is a paragraph; the command sits in an indented (.RS 4) no-fill example
    // block. RoffText turns each continuation backslash into \e, so it prints as a backslash.
    out += ".PP\n" + TextLine(example.text) + "\n.PP\n.RS 4\n.EX\n";
    for (const std::string& line : lines) {
      out += RoffText(line) + "\n";
    }
    out += ".EE\n.RE\n";
  }
  return out;
}

// Where the package puts what an integrator uses.
std::string FilesSection(const ManPageFacts& facts) {
  // Each path is an italic tag with its text below. Library paths are joined to firmware_dir; the
  // header, pkg-config and documentation paths come from their own fields of facts.
  const std::string dir = facts.firmware_dir + "/";
  std::string out = ".SH FILES\n";
  const std::pair<std::string, std::string> files[] = {
      {dir + "EarlyIoInit.efi",
       "The module as a PE32 image with its silent fatal stop; EarlyIoInitDebug.efi reports a "
       "stop on port 0x402 and COM1; EarlyIoInitGcc.efi is the same module built by GCC. Each "
       "with its FFS file (.ffs), ready for a flash image."},
      {dir + "earlyio_regaccess.lib",
       "The register-access service for COFF linkers (lld-link, MinGW's GNU ld), silent stop; "
       "earlyio_regaccess_debug.lib reports its stops."},
      {dir + "libearlyio_regaccess.a",
       "The same for ELF linkers; libearlyio_regaccess_debug.a reports its stops."},
      {dir + "*.map",
       "Beside each library, its map: the offset of each function and of each fatal stop's "
       "return address in the library's code, to find the check that stopped."},
      {facts.include_dir + "/earlyio/register_access.h",
       "The service's header (C and C++), with box_types.def beside it."},
      {facts.pkgconfig_dir + "/earlyio-regaccess.pc",
       "pkg-config's module for earlyio_regaccess.lib; earlyio-regaccess-debug, "
       "earlyio-regaccess-elf and earlyio-regaccess-elf-debug give the other three libraries."},
      {facts.doc_dir + "/earlyio-firmware/",
       "The integrator's guide and examples/, the example PEIM with a Makefile that builds it "
       "with clang, MinGW GCC or GCC for ELF."},
      {facts.doc_dir + "/earlyio/", "The guide to this program."},
  };
  for (const auto& [path, text] : files) {
    out += ".TP\n" + Italic(path) + "\n" + TextLine(text) + "\n";
  }
  return out;
}

}  // namespace

std::string FileFormatsPage(const ManPageFacts& facts) {
  std::string out;
  // .\" starts a roff comment line; it is not shown on the page.
  out += ".\\\" earlyio(5), written at build time from the program's file readers.\n";
  // The title line takes section 5, the date as given, and the escaped version inside quotes, so
  // that the version stays a single argument.
  out += ".TH EARLYIO 5 " + facts.date + " \"earlyio " + RoffText(facts.version) +
         "\" \"File Formats\"\n";
  // .ad l turns off right justification and .nh turns off hyphenation.
  out += ".ad l\n.nh\n";
  out += ".SH NAME\nearlyio \\- board and topology files of earlyio\n";
  out += ".SH DESCRIPTION\n";
  // The fixed description and kNumberRule are joined by an empty line, which Paragraphs turns into
  // .PP between them.
  out += Paragraphs(
      "A board file gives the simulated board's state before earlyio boot runs the module's "
      "entry point; a topology file gives what earlyio csr, pcie, map and whereis put on the "
      "board for the register-access service. Both are one JSON object of UTF-8 text (a "
      "byte-order mark at the start is skipped), nesting at most 8 levels and at most 16 MiB "
      "long; - names standard input. Every key may be left out; a key the reader does not "
      "know, or one given twice, is refused with its line and column.\n\n" +
      std::string(kNumberRule));
  for (const FileFormat& format : FileFormats()) {
    std::string title = format.name;
    // The name is upper-cased for the heading, so "board" gives "BOARD FILE". The cast to unsigned
    // char keeps toupper defined for bytes above 0x7F.
    for (char& c : title) {
      c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    out += ".SH \"" + title + " FILE\"\n" + TextLine(format.summary) + " Read by " +
           Bold(format.option) + ".\n";
    for (const FileKey& key : format.keys) {
      // Each key is a tagged paragraph: the key in bold, its form in parentheses, then its
      // meaning. The value a missing key takes always follows, forced onto its own line by .br.
      out += ".TP\n" + Bold(key.key) + " (" + RoffText(key.form) + ")\n" + TextLine(key.meaning) +
             "\n.br\n" + TextLine("Left out: " + key.left_out + ".") + "\n";
      // The "Without --topology" line is added only where built_in is non-empty, which
      // file_formats.h fills for topology keys.
      if (!key.built_in.empty()) {
        out += ".br\n" + TextLine("Without --topology: " + key.built_in + ".") + "\n";
      }
    }
    // The lead-in sentence is chosen by the format's name: "topology" gets the built-in wording,
    // and every other format gets the board wording.
    out += ".PP\n" +
           TextLine(format.name == "topology"
                        ? "The built-in topology, the one used without --topology, as a file:"
                        : "A whole file, as the board is without one:") +
           "\n.PP\n.RS 4\n.EX\n";
    // The example is copied line by line into a no-fill block, so its indentation and line breaks
    // are kept. RoffText escapes each line, so a line starting with '.' is not read as a request.
    std::istringstream lines(format.example);
    for (std::string line; std::getline(lines, line);) {
      out += RoffText(line) + "\n";
    }
    out += ".EE\n.RE\n";
  }
  out += ".SH \"SEE ALSO\"\n" + Bold("earlyio") + "(1)\n";
  return out;
}

std::string RoffText(const std::string& text) {
  std::string out;
  // The text is walked one code point at a time: i advances by the length CodePoint reports. An
  // invalid byte therefore advances by one and is escaped on its own.
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    unsigned c = CodePoint(text, i, length);
    if (c == '\\') {
      // \e prints a literal backslash; a bare backslash would start a roff escape.
      out += "\\e";
    } else if (c == '-') {
      // \- gives a minus sign rather than a hyphen, so option dashes stay dashes on the page.
      out += "\\-";
    } else if (c == '\t') {
      out += ' ';
    } else if (c >= 0x80 || c < 0x20) {
      char code[16];
      snprintf(code, sizeof code, "\\[u%04X]", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
    i += length;
  }
  // A line that starts with . or ' would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
    // Because newlines are escaped, the output is a single roff line, and only its first character
    // can begin a request. The zero-width \& in front stops that.
    out.insert(0, "\\&");
  }
  return out;
}

std::vector<Example> Examples(const std::string& firmware_dir) {
  // The OVMF image path is fixed. Only the module's .ffs path depends on firmware_dir, so the
  // inserted file names the installed copy.
  const std::string ovmf = "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd";
  return {
      {{"boot"},
       "Run the module's entry point on the simulated board and show the LPC bridge and Super "
       "I/O registers it set:"},
      {{"boot", "--trace", "--board", "board.json"},
       "The same from a board's own initial state, with every access in order:"},
      {{"csr", "--box", "CHA0", "--instance", "3", "--fb", "1", "--socket", "0", "--offset",
        "0x104"},
       "Where a CPU CSR lives in PCI Express configuration space:"},
      {{"pcie", "--segment", "1", "--offset", "0x000f8080"},
       "The flat address of a PCI Express configuration register:"},
      {{"map", "--socket", "0", "--box", "TYPE7"}, "Every instance of one box type on socket 0:"},
      {{"whereis", "20:0a.4+0x40"}, "Which boxes a function's register belongs to:"},
      {{"csr", "--batch", "requests.jsonl"}, "Many requests at once, one JSON line each:"},
      {{"image", "insert", ovmf, "--volume", "6938079B-B503-4E3D-9D24-B28337A25806", "--file",
        firmware_dir + "/EarlyIoInit.ffs", "--apriori", "-o", "OVMF32_CODE_EarlyIoInit.fd"},
       "Put the module into OVMF32's PEI volume and name it in the PEI apriori file:"},
      {{"image", "list", "OVMF32_CODE_EarlyIoInit.fd"}, "List that image's volumes and files:"},
  };
}

std::string ManPage(const ManPageFacts& facts) {
  // The page is built from the same parser the program uses. The status filled in by
  // BuildApplication is not used here.
  CLI::App app;
  int status = 0;
  BuildApplication(app, status, facts.version);
  std::vector<Command> tree = CommandTree(app);
  // The code treats the first entry of the tree as the program itself: its options go under
  // OPTIONS, and COMMANDS starts at index 1.
  const Command& top = tree.front();
  // "earlyio: what it is.\nMore." -> NAME "earlyio \- what it is", DESCRIPTION "More."
  std::string description = app.get_description();
  // With no newline, find returns npos, so first takes the whole description and rest is empty.
  // The "earlyio: " prefix is removed only at the very start (rfind at position 0), and only one
  // trailing period is dropped.
  std::string first = description.substr(0, description.find('\n'));
  std::string rest = first.size() < description.size() ? description.substr(first.size() + 1) : "";
  const std::string prefix = app.get_name() + ": ";
  if (first.rfind(prefix, 0) == 0) {
    first.erase(0, prefix.size());
  }
  if (!first.empty() && first.back() == '.') {
    first.pop_back();
  }

  std::string out;
  out += ".\\\" earlyio(1), written at build time from the program's command line.\n";
  out += ".TH EARLYIO 1 " + facts.date + " \"earlyio " + RoffText(facts.version) +
         "\" \"User Commands\"\n";
  // Left-aligned and unhyphenated, so that option names and values stay whole: HY 0 keeps
  // each paragraph macro from turning hyphenation back on.
  out += ".ad l\n.nh\n.nr HY 0\n";
  // " \- " between the name and the one-line summary is the form a man page's NAME section takes.
  out += ".SH NAME\n" + RoffText(app.get_name()) + " \\- " + RoffText(first) + "\n";
  out += ".SH SYNOPSIS\n";
  bool first_line = true;
  // Only commands without subcommands get a synopsis line. Every line after the first is preceded
  // by .br, so each starts on its own line.
  for (const Command& command : tree) {
    if (!command.subcommands.empty()) {
      continue;
    }
    out += std::string(first_line ? "" : ".br\n") + Synopsis(command) + "\n";
    first_line = false;
  }
  out += ".br\n" + Bold("earlyio --version") + "\n";
  // The DESCRIPTION holds the description's lines after its first, followed by the footer notes as
  // a separate paragraph when there are any.
  out += ".SH DESCRIPTION\n" + Paragraphs(rest);
  const std::string notes = FooterNotes(app.get_footer());
  if (!notes.empty()) {
    out += ".PP\n" + Paragraphs(notes);
  }
  out += ".SH OPTIONS\n";
  for (const CLI::Option* option : top.options) {
    out += ".TP\n" + OptionHead(*option) + "\n" + Paragraphs(option->get_description());
  }
  out += ".SH COMMANDS\n";
  for (size_t i = 1; i < tree.size(); ++i) {
    out += CommandSection(tree[i]);
  }
  out += ExitStatusSection();
  out += ExamplesSection(facts.firmware_dir);
  out += FilesSection(facts);
  out += ".SH \"SEE ALSO\"\n" + Bold("earlyio") + "(5), " + Bold("pkg-config") + "(1), " +
         Bold("qemu-system-i386") + "(1)\n";
  return out;
}

}  // namespace earlyio::docs
