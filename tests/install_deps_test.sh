#!/usr/bin/env bash
# scripts/install-deps run, for a machine that lacks a package, in each of the ways it may get
# root's rights: as root, through sudo, with sudo refusing, and with no sudo. Stand-ins for id,
# sudo, apt-get and dpkg come first on PATH; the real sudo, if any, is left off it. Each case
# checks the exit status, what reached the terminal and what was run.
# Usage: install_deps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every command of the machine but sudo, which each case's own stand-ins replace or leave out.
tools=$work/tools
mkdir "$tools"
for directory in /usr/local/bin /usr/bin /bin /usr/sbin /sbin; do
  for command in "$directory"/*; do
    name=${command##*/}
    [ -e "$command" ] || continue
    [ "$name" = sudo ] || [ -e "$tools/$name" ] || ln -s "$command" "$tools/$name"
  done
done

# A stand-in: NAME and its body, run by bash with the arguments it was given.
stand_in() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

failures=0
fail() {
  echo "FAIL: $case_name: $1" >&2
  echo "--- its standard error:" >&2
  cat "$work/stderr" >&2
  echo "--- what it ran:" >&2
  cat "$work/calls" >&2
  failures=$((failures + 1))
}

# CASE_NAME UID SUDO (allowed, refused or none) EXPECTED_STATUS
run_case() {
  case_name=$1
  rm -rf "${work:?}/bin" "${work:?}/calls"
  mkdir "$work/bin"
  touch "$work/calls"
  stand_in id "[ \"\$1\" = -u ] && echo $2"
  # apt-get -s shows one package to install; any other apt-get call is recorded.
  stand_in apt-get "if [ \"\$1\" = -s ]; then
  echo 'Inst libncurses-dev (6.4 Debian:stable [amd64])'
else
  echo \"apt-get \$*\" >>'$work/calls'
fi"
  stand_in dpkg "[ \"\$1\" = --print-foreign-architectures ] || echo \"dpkg \$*\" >>'$work/calls'"
  case $3 in
    allowed) stand_in sudo "echo \"sudo \$*\" >>'$work/calls'; [ \"\$1\" = -v ] || exec \"\$@\"" ;;
    refused) stand_in sudo "echo \"sudo \$*\" >>'$work/calls'
echo 'Sorry, user tester may not run sudo on testhost.' >&2
exit 1" ;;
  esac
  local status=0
  PATH=$work/bin:$tools TMPDIR=$work CI='' "$source_dir/scripts/install-deps" run \
    </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
  [ "$status" -eq "$4" ] || fail "exit status $status, not $4"
  [ ! -s "$work/stdout" ] || fail "wrote on standard output: $(cat "$work/stdout")"
  if grep -q "failed" "$work/stderr"; then
    fail "reported a failure of apt"
  fi
}

expect_in_stderr() {
  grep -qF -- "$1" "$work/stderr" || fail "standard error lacks: $1"
}
expect_run() {
  grep -qxF -- "$1" "$work/calls" || fail "did not run: $1"
}
expect_apt_untouched() {
  if grep -q "^apt-get\|^sudo apt-get" "$work/calls"; then
    fail "ran apt-get"
  fi
}
satisfy="apt-get satisfy -y --no-install-recommends -P nocheck"

run_case "as root" 0 none 0
expect_in_stderr "Updating apt's package lists before installing the packages for building and running salary-ticker"
expect_in_stderr "Installing Debian packages: libncurses-dev"
expect_run "apt-get update"
grep -q "^$satisfy " "$work/calls" || fail "did not run $satisfy"

run_case "through sudo" 1000 allowed 0
expect_run "sudo -v"
expect_run "sudo apt-get update"
grep -q "^sudo env DEBIAN_FRONTEND=noninteractive $satisfy " "$work/calls" ||
  fail "did not run $satisfy through sudo"

run_case "sudo refusing" 1000 refused 1
expect_in_stderr "Sorry, user tester may not run sudo on testhost."
expect_in_stderr "sudo refused, in its own words above."
expect_in_stderr "Install them as root, then run this again:"
expect_in_stderr "  apt-get update"
expect_in_stderr "  $satisfy "
expect_apt_untouched

run_case "without sudo" 1000 none 1
expect_in_stderr "Install them as root, then run this again:"
expect_in_stderr "  apt-get update"
expect_in_stderr "  $satisfy "
expect_apt_untouched

[ "$failures" -eq 0 ] || exit 1
echo "install-deps: as root, through sudo, with sudo refusing and without sudo, as expected"
