#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# earlyio(1) and earlyio(5) render without a single warning (groff -ww, and man as lintian runs
# it); earlyio(1) names every subcommand and every option that the program's own help lists,
# earlyio(5) has a section for each file format.
#   man_page_check.sh PAGE EARLYIO PAGE5
set -eu
page=$1 earlyio=$2 page5=$3
fail() { echo "man_page_check: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=80
# The page's text as man shows it, after checking that neither groff nor man warns.
rendered() {
  warnings=$(groff -man -ww -z -Tutf8 "$1" 2>&1) || fail "groff fails on $1: $warnings"
  [ -z "$warnings" ] || fail "groff warns on $1:
$warnings"
  man --warnings -E UTF-8 -l "$1" 2>"$1.warnings" || fail "man -l fails on $1"
  [ ! -s "$1.warnings" ] || fail "man warns on $1:
$(cat "$1.warnings")"
}
# Each page's header names the program as `earlyio --version` does.
version=$("$earlyio" --version)
for p in "$page" "$page5"; do
  grep -q "^\.TH EARLYIO [15] [0-9-]* \"$version\" " "$p" ||
    fail "$p's header does not name $version: $(grep '^\.TH' "$p")"
done
text5=$(rendered "$page5")
for section in NAME DESCRIPTION "BOARD FILE" "TOPOLOGY FILE" "SEE ALSO"; do
  echo "$text5" | grep -qx "$section" || fail "earlyio(5) has no $section section"
done
text=$(rendered "$page")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" EXAMPLES FILES; do
  echo "$text" | grep -qx "$section" || fail "no $section section"
done

# The subcommands each help lists (its "Subcommands:" block), and each one's options.
subcommands() { "$earlyio" "$@" --help | sed -n '/^[A-Za-z]*ubcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9_-]*\).*/\1/p'; }
missing=
check_options() {
  for option in $("$earlyio" "$@" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    echo "$text" | grep -q -- "$option" || missing="$missing $* $option;"
  done
}
check_options
for sub in $(subcommands); do
  echo "$text" | grep -q "^ *earlyio $sub\$" || missing="$missing earlyio $sub;"
  check_options "$sub"
  for subsub in $(subcommands "$sub"); do
    echo "$text" | grep -q "^ *earlyio $sub $subsub\$" || missing="$missing earlyio $sub $subsub;"
    check_options "$sub" "$subsub"
  done
done
[ -z "$missing" ] || fail "the help lists what the page does not name:$missing"
# The exit status table: each status of the help's table is on the page, with its meaning.
"$earlyio" --help | sed -n '/^Exit status:/,$p' | sed -n 's/^\([0-9]\) \(.*\)/\1 \2/p' |
  while read -r status meaning; do
    first=$(echo "$meaning" | cut -d' ' -f1-3)
    echo "$text" | grep -q "^ *$status  *$first" ||
      fail "exit status $status ($meaning) is not on the page"
  done
# Option dashes are minus signs (\-): the rendered page shows --box as typed, so that a search
# for it finds it, and no hyphen or minus character stands in for one.
echo "$text" | grep -q -- "--box BOX" || fail "the rendered page has no --box BOX as typed"
if echo "$text" | grep -q "$(printf '\342\200\220\|\342\210\222')"; then
  fail "the rendered page has a hyphen or minus sign character where a dash was written"
fi
# The synopsis brackets optional options and leaves required ones bare; what one request needs
# and a batch does without is a choice between the two.
synopsis=$(MANWIDTH=300 man -E UTF-8 -l "$page" 2>/dev/null | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
for line in \
  "earlyio csr {--box BOX --instance N --fb N --socket N --offset N | --batch FILE} [--size BITS]" \
  "earlyio pcie {--offset N | --batch FILE} [--segment N] [--no-host]" \
  "earlyio image insert --volume GUID --file FILE ... [--apriori] [--any-machine] [--json] --output FILE IMAGE" \
  "earlyio image ffs --pe32 FILE --guid GUID --name TEXT [--depex true|GUID ...]" \
  "earlyio help [SUBCOMMAND ...]"; do
  echo "$synopsis" | grep -qF -- "       $line" || fail "the synopsis has no line '$line':
$synopsis"
done
echo "earlyio(1), earlyio(5): no warning; every subcommand and option of the help is on the page"
