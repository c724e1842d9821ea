// SPDX-License-Identifier: Apache-2.0
// The help text's layout: every description wrapped to the terminal's customary 80 columns.
#pragma once

#include <stddef.h>

#include <string>

#include <CLI/CLI.hpp>

namespace earlyio {

constexpr size_t kHelpWidth = 80;

// `text` broken at spaces into lines of at most `width` characters (a longer word stands
// alone); its own line breaks are kept.
std::string Wrap(const std::string& text, size_t width);

class WrappingFormatter : public CLI::Formatter {
 public:
  WrappingFormatter();
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_option_desc(const CLI::Option* option) const override;
};

}  // namespace earlyio
