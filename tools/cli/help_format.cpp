// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/help_format.h"

#include <sstream>

namespace earlyio {

namespace {

// Option and subcommand descriptions start at this column, so their text is wrapped to kHelpWidth
// minus it: 80 - 24 = 56 characters.
constexpr size_t kHelpColumn = 24;

}  // namespace

// Works word by word. A word follows the previous one after a single space unless that would pass
// `width`, in which case it starts a new line. Runs of spaces collapse to one, and spaces at the
// start of a line are dropped. With width 5, "ab  cd ef" gives "ab cd" (2+1+2 = 5) and then "ef"
// on the next line.
std::string Wrap(const std::string& text, size_t width) {
  std::string out;
  size_t column = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      out += '\n';
      column = 0;
      ++i;
      continue;
    }
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find_first_of(" \n", i);
    if (end == std::string::npos) {
      end = text.size();
    }
    size_t length = end - i;
    // At column 0 a word is written whatever its length, so a word longer than `width` ends up
    // alone on its line.
    if (column > 0 && column + 1 + length > width) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out.append(text, i, length);
    column += length;
    i = end;
  }
  return out;
}

WrappingFormatter::WrappingFormatter() {
  column_width(kHelpColumn);
}

std::string WrappingFormatter::make_description(const CLI::App* app) const {
  return Wrap(CLI::Formatter::make_description(app), kHelpWidth);
}

std::string WrappingFormatter::make_footer(const CLI::App* app) const {
  std::string footer = app->get_footer();
  // An empty footer is returned as it is, so a help without one gains no empty line.
  return footer.empty() ? footer : Wrap(footer, kHelpWidth) + "\n";
}

std::string WrappingFormatter::make_subcommand(const CLI::App* sub) const {
  std::stringstream out;
  // The name goes in the left column, and the description, wrapped to the 56 columns left after
  // it, starts at column 24.
  CLI::detail::format_help(out, sub->get_display_name(true),
                           Wrap(sub->get_description(), kHelpWidth - kHelpColumn), kHelpColumn);
  return out.str();
}

std::string WrappingFormatter::make_option_desc(const CLI::Option* option) const {
  return Wrap(CLI::Formatter::make_option_desc(option), kHelpWidth - kHelpColumn);
}

}  // namespace earlyio
