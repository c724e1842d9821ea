#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Loads the generated bash completion and asks it what bash would ask at each <TAB>.
#   bash_completion_check.sh COMPLETION WORK
completion=$1 work=$2
# shellcheck disable=SC1090
source "$completion" || { echo "the completion does not load"; exit 1; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
touch board.json boot.fd

failed=0
# expect "WORDS OFFERED" earlyio word... current-word: the words in any order.
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _earlyio 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ *$//')
  want=$(printf '%s\n' $want | sort | tr '\n' ' ' | sed 's/ *$//')
  if [ "$got" != "$want" ]; then
    echo "$* <TAB>: offered '$got', expected '$want'"
    failed=1
  fi
}

expect "image" earlyio i
expect "list insert ffs pe32" earlyio image ""
expect "--batch --box" earlyio csr --b
expect "--board" earlyio boot --bo
expect "board.json boot.fd" earlyio boot --board b
expect "board.json" earlyio csr --topology boa
expect "board.json boot.fd" earlyio image list b
expect "board.json boot.fd" earlyio image insert x.fd --file b
expect "" earlyio csr --instance ""
expect "--trace" earlyio boot --board boot --tr
expect "image" earlyio help im
# The word being typed is completed; only finished words choose the level.
expect "image" earlyio ima
expect "image" earlyio image
expect "help" earlyio h
expect "list insert ffs pe32" earlyio help image ""
expect "list insert ffs pe32" earlyio help -- image ""
expect "insert" earlyio help image ins
expect "" earlyio help image --
# Values of --box and --size; a value already given is not an option.
expect "CHA0 CHA1 CHA2 CHABC" earlyio csr --box CHA
expect "8 16 32 64" earlyio csr --size ""
expect "IIO_PCIE IIO_PCIE_DMI IIO_PCIE_NTB" earlyio whereis --box IIO_P
expect "--instance" earlyio csr --box CHA0 --i
expect "--apriori" earlyio image insert --ap
expect "board.json boot.fd" earlyio image pe32 --elf b
exit $failed
