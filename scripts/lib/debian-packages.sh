# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash

# What the package stages (scripts/test.d/42-*, 43-*) share. Sourced.

# The packages' version, from debian/changelog: the one place it is written
# for them. The upstream part must be the project() line's.
package_version() {
  local version upstream project
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  upstream=${version%-*}
  project=$(sed -n 's/^project(zentak VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
  [ "$upstream" = "$project" ] || {
    echo "FAILED: debian/changelog says $upstream, CMakeLists.txt's project() $project" >&2
    return 1
  }
  echo "$version"
}

# copy_source DEST: the tree as it is here (changes not yet committed
# included) without the build folders, for dpkg-buildpackage to write its
# packages beside (in DEST's parent) rather than beside the checkout.
copy_source() {
  mkdir -p "$1"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar -c --null -T - -f - | tar -x -C "$1"
  else
    tar -c --exclude=./build --exclude=./.git -f - . | tar -x -C "$1"
  fi
}

# run_lintian CHANGES: no error or warning. Each warning lintian may keep is
# overridden in debian/ with its reason, and shown here with it (O:).
# lintian's own --fail-on would count the overridden ones too once shown.
run_lintian() {
  local out
  echo "lintian $(basename "$1"):"
  out=$(lintian --display-info --show-overrides "$1" 2>&1 | grep -v '^running with root privileges') ||
    { echo "$out"; echo "FAILED: lintian could not check $1"; return 1; }
  echo "$out"
  ! grep -q '^[EW]: ' <<<"$out" || { echo "FAILED: lintian finds errors or warnings in $1"; return 1; }
  echo "ok: lintian finds no error or warning in $(basename "$1")"
}

# depends_on DEPENDS NEEDED: whether a Depends field names the package
# NEEDED ("python3", or with its relation: "libzentak1 (= 1.0.3-1)") as a
# dependency or one of its alternatives: by its whole name (an architecture
# qualifier such as :any aside), never a part of one, so that libpython3.11
# or python3-evdev is no dependency on python3.
depends_on() {
  local needed=${2//[[:space:]]/} entry name rest qualifier
  local needed_name=${needed%%\(*}
  local needed_relation=${needed#"$needed_name"}
  local IFS=$',|'
  for entry in $1; do
    entry=${entry//[[:space:]]/}
    name=${entry%%[:(\[<]*}
    [ "$name" = "$needed_name" ] || continue
    rest=${entry#"$name"}
    [[ $rest == :* ]] && { qualifier=${rest%%[(\[<]*}; rest=${rest#"$qualifier"}; }
    rest=${rest%%[\[<]*}
    [ -z "$needed_relation" ] || [ "$rest" = "$needed_relation" ] || continue
    return 0
  done
  return 1
}
