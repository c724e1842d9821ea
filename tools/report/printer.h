// SPDX-License-Identifier: Apache-2.0
// One way to print every subcommand's result: the command computes a result (a plain struct of
// what was asked and what came back), and Print hands it to the form's back-end, its text or
// its JSON renderer. Both renderers read only the result, so both carry the same facts.
#pragma once

#include <ostream>

namespace earlyio {

enum class OutputForm { kText, kJson };

inline OutputForm FormOf(bool json) {
  return json ? OutputForm::kJson : OutputForm::kText;
}

// A result with its two renderers, found beside its type: PrintText(result, out) and
// PrintJson(result, out).
template <typename Result>
concept Report = requires(const Result& result, std::ostream& out) {
  PrintText(result, out);
  PrintJson(result, out);
};

template <Report Result>
void Print(const Result& result, OutputForm form, std::ostream& out) {
  if (form == OutputForm::kJson) {
    PrintJson(result, out);
  } else {
    PrintText(result, out);
  }
}

}  // namespace earlyio
