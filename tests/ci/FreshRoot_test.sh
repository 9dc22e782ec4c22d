#!/usr/bin/env bash
# The fresh root's package sources: the mirror comes from the machine's own sources in either
# form, and a machine whose sources name no Debian 12 mirror stops the run with a message
# before anything is made or mounted. Usage: FreshRoot_test.sh SOURCE_DIR
set -uo pipefail
src=$1
script=$src/.ci/fresh-root
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
passed=0

fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

# case NAME EXPECTED_OUTPUT: runs --mirror on the sources laid in $work/NAME.
check_mirror() {
  local name=$1 expected=$2 out
  out=$(FRESH_ROOT_APT_DIR=$work/$name "$script" --mirror 2>&1)
  if [ "$out" != "$expected" ]; then
    fail "$name: got '$out', wanted '$expected'"
  else
    passed=$((passed + 1))
  fi
}

sources() { # sources NAME FILE: the file's text from standard input
  mkdir -p "$work/$1/sources.list.d"
  cat >"$work/$1/$2"
}

# deb822: a disabled stanza, a source stanza and another release come before the right one;
# suites and URIs with several values, a field that goes on in the next line, comments.
sources deb822 sources.list.d/a.sources <<'EOF'
Types: deb
URIs: http://disabled.invalid/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: http://source.invalid/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://old.invalid/debian
Suites: bullseye
Components: main
EOF
sources deb822 sources.list.d/b.sources <<'EOF'
# the machine's mirror
Types: deb deb-src
# a dated copy of the archive
URIs: http://mirror.invalid/debian/
 http://second.invalid/debian
Suites: bookworm-updates
 bookworm
Components: main

Types: deb
URIs: http://security.invalid/debian-security
Suites: bookworm-security
Components: main
EOF
check_mirror deb822 $'mirror http://mirror.invalid/debian\nsecurity http://security.invalid/debian-security'

# One-line form with an option block, a commented line, and no security source: the security
# mirror is the one beside the mirror.
sources oneline sources.list <<'EOF'
# deb http://commented.invalid/debian bookworm main
deb-src http://source.invalid/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.invalid/debian bookworm main
EOF
check_mirror oneline $'mirror http://mirror.invalid/debian\nsecurity http://mirror.invalid/debian-security'

# A mirror that is not named ".../debian" and no security source: no security line is made up.
sources dated sources.list.d/dated.list <<'EOF'
deb http://snapshot.invalid/archive/debian/20250520T000000Z bookworm main
EOF
check_mirror dated $'mirror http://snapshot.invalid/archive/debian/20250520T000000Z\nsecurity none'

# Sources of other programs only: the run stops and says where it looked.
sources none sources.list.d/other.sources <<'EOF'
Types: deb
URIs: https://packages.invalid/node
Suites: nodistro
Components: main
EOF
sources none sources.list <<'EOF'
deb https://packages.invalid/apt cloud-bookworm main
EOF
before=$(ls -d /var/tmp/lmr-fresh-root.* 2>/dev/null | sort)
mounts_before=$(grep -c lmr-fresh-root /proc/mounts)
out=$(FRESH_ROOT_APT_DIR=$work/none "$script" "$src" build-never 2>&1)
status=$?
after=$(ls -d /var/tmp/lmr-fresh-root.* 2>/dev/null | sort)
mounts_after=$(grep -c lmr-fresh-root /proc/mounts)
if [ "$status" -ne 1 ]; then
  fail "none: status $status, wanted 1 ($out)"
elif [[ $out != *"fresh-root: no package source of Debian 12 (suite bookworm) in $work/none/sources.list,"* ]]; then
  fail "none: message was '$out'"
elif [ "$before" != "$after" ]; then
  fail "none: a root folder was made"
elif [ "$mounts_before" != "$mounts_after" ]; then
  fail "none: something is mounted"
else
  passed=$((passed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
