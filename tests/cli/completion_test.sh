#!/usr/bin/env bash
# tamwick-cli's bash completion as bash runs it: for each command line, what Tab offers.
#
#   completion_test.sh packaging/tamwick-cli.bash-completion
set -u
completion=$1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is missing (Debian: bash-completion)"; exit 1; }
# shellcheck source=/dev/null
source "$framework"
# shellcheck source=/dev/null
source "$completion"
# Outside a real completion bash refuses compopt; what it would set does not change the offers.
compopt() { :; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir games
touch Data.rwd OTHER.RWD notes.txt

# What completing the last word of "$@" offers, sorted, on one line.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tamwick_cli tamwick-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ' -
}

failures=0
expect() {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  if [ "$got" != "$want" ]; then
    echo "tamwick-cli ${*:2}: offered '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

expect "add cat create delete diff extract grep help list rename repack test" tamwick-cli ""
expect "extract" tamwick-cli ex
expect "--help --version" tamwick-cli --
expect "--overwrite=" tamwick-cli extract --ov
expect "all ask none" tamwick-cli extract --overwrite ""
expect "all ask" tamwick-cli extract --overwrite=a
expect "-l" tamwick-cli list -l
expect "--exclude= --help --include= --json --long" tamwick-cli list -x x --
expect "Data.rwd OTHER.RWD games" tamwick-cli extract -q ""
expect "Data.rwd" tamwick-cli list D
expect "--case-insensitive" tamwick-cli test --c
expect "Data.rwd OTHER.RWD games" tamwick-cli test --case-insensitive ""
expect "games" tamwick-cli extract -o ""
expect "games" tamwick-cli extract -C g
expect "" tamwick-cli extract -i ""
expect "" tamwick-cli extract -j ""
expect "--jobs=" tamwick-cli extract --jo
expect "Data.rwd OTHER.RWD games" tamwick-cli cat ""
expect "Data.rwd OTHER.RWD games" tamwick-cli repack ""
expect "games" tamwick-cli repack Data.rwd ""
expect "games" tamwick-cli repack -o New.rwd Data.rwd ""
expect "Data.rwd OTHER.RWD games" tamwick-cli repack Data.rwd games -o ""
expect "" tamwick-cli repack Data.rwd games ""
expect "--in-place" tamwick-cli repack --in
expect "games" tamwick-cli create New.rwd ""
expect "--force" tamwick-cli repack --fo
expect "--hard-links" tamwick-cli create -f --ha
expect "games" tamwick-cli create -f --hard-links New.rwd ""
expect "" tamwick-cli cat Data.rwd ""
expect "--stat" tamwick-cli diff --st
expect "Data.rwd OTHER.RWD games" tamwick-cli diff Data.rwd ""
expect "Data.rwd OTHER.RWD games" tamwick-cli extract --changed-from ""
expect "games" tamwick-cli create --changed-from Data.rwd New.rwd ""
expect "Data.rwd OTHER.RWD games" tamwick-cli add ""
expect "Data.rwd OTHER.RWD games notes.txt" tamwick-cli add Data.rwd ""
expect "Data.rwd OTHER.RWD games notes.txt" tamwick-cli add --to maps Data.rwd notes.txt ""
expect "" tamwick-cli add Data.rwd notes.txt --as ""
expect "--dry-run" tamwick-cli delete --dr
expect "" tamwick-cli delete Data.rwd ""
expect "" tamwick-cli rename -n Data.rwd maps ""
expect "Data.rwd OTHER.RWD games" tamwick-cli rename Data.rwd -o ""
expect "add cat create delete diff extract grep list rename repack test" tamwick-cli help ""
expect "" tamwick-cli grep -i ""
expect "Data.rwd OTHER.RWD games" tamwick-cli grep -i knight ""
expect "Data.rwd OTHER.RWD games" tamwick-cli grep knight -i ""
expect "--ignore-case --include=" tamwick-cli grep --i
expect "" tamwick-cli grep --include ""

[ "$failures" -eq 0 ] && echo "every completion as expected"
exit "$failures"
