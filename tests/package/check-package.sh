#!/usr/bin/env bash
# Packages a built tree, checks the package with Debian's tools and runs the
# programs from its extracted files on a fresh user, headless.
#   check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/telvane-package-test-XXXXXX)
pid=""
finish() {
  [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits until a command succeeds, for at most a minute.
wait_until() {
  local tries=0
  until "$@"; do
    ((++tries > 600)) && return 1
    sleep 0.1
  done
}

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(echo "$work"/out/telvane_*.deb)
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[[ "$(basename "$deb")" == "telvane_${version}_${arch}.deb" ]] || fail "package named $(basename "$deb")"
echo "package $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "dependencies not computed from the programs"

lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v "root privileges" >&2) ||
  fail "lintian"

dpkg-deb -x "$deb" "$work/root"
usr="$work/root/usr"
desktop-file-validate "$usr"/share/applications/*.desktop || fail "desktop entry"
appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml || fail "AppStream metadata"
for size in 48x48 128x128 256x256 scalable; do
  ls "$usr/share/icons/hicolor/$size/apps/"telvane.* >/dev/null || fail "no $size icon"
done

# The unit, pointing into the extracted tree, as systemd reads it.
if command -v systemd-analyze >/dev/null; then
  sed "s|=/usr/|=$usr/|" "$usr/lib/systemd/user/telvane.service" >"$work/telvane.service"
  grep -q "^ExecStart=$usr/bin/telvane$" "$work/telvane.service" || fail "ExecStart"
  verdict=$(MANPATH="$usr/share/man" systemd-analyze verify "$work/telvane.service" 2>&1) ||
    fail "systemd-analyze: $verdict"
  [[ -z "$verdict" ]] || fail "systemd-analyze: $verdict"
else
  echo "SKIP: systemd-analyze is not installed; the unit is not verified"
fi

[[ "$("$usr/bin/telvane" --version)" == "Telvane $version "* ]] || fail "telvane --version"
[[ "$("$usr/bin/telvane-cli" --version)" == "Telvane $version "* ]] || fail "telvane-cli --version"

# A fresh user with nothing of the program's yet.
export HOME="$work/user" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
unset TELVANE_HOME NOTIFY_SOCKET WATCHDOG_USEC DISPLAY WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
home="$XDG_DATA_HOME/telvane"
where=$("$usr/bin/telvane-cli" home)
[[ "$where" == *"\"home\":\"$home\",\"rule\":\"user-data\",\"shared\":\"$usr/share/telvane\""* ]] ||
  fail "telvane-cli home: $where"
[[ ! -e "$home" ]] || fail "the tool made the home"

# Runs the extracted program until its display has been written to FILE and
# `shows` (a command given FILE) accepts it, then ends it as the service
# manager does.
run() {
  local snapshot=$1 shows=$2
  shift 2
  "$usr/bin/telvane" -noserialport --snapshot "$snapshot,200" "$@" &
  pid=$!
  wait_until "$shows" "$snapshot" || fail "no snapshot $snapshot as expected"
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [[ $status -eq 0 ]] || fail "telvane ended with status $status"
}

written() { test -s "$1"; }
run "$work/first.png" written
[[ "$(stat -c %a "$home")" == 700 ]] || fail "home mode $(stat -c %a "$home")"
[[ -f "$home/telvane.cfg" ]] || fail "no profile saved"
for font in "$usr"/share/telvane/fonts/*.fnt; do
  cmp -s "$font" "$home/$(basename "$font")" || fail "font $(basename "$font") not seeded"
done
if [[ -d "$usr/share/telvane/scripts" ]]; then
  (cd "$usr/share/telvane/scripts" && find . -type f) | while read -r script; do
    cmp -s "$usr/share/telvane/scripts/$script" "$home/$script" || fail "script $script not seeded"
  done
fi
for file in "$usr"/share/telvane/demo/*; do
  cmp -s "$file" "$home/demo/$(basename "$file")" || fail "demo $(basename "$file") not seeded"
done

# The user changes files; a new version seeds again and keeps them. The
# demo's ports move to ones the system chooses, so nothing else on the
# machine is hit.
sed -i "s/,2925[01]\$/,0/" "$home/demo/telvane.cfg"
printf '\n; mine\n' >>"$home/demo/Chronvale.rss"
rm "$home/telvane-16.fnt"
mkdir "$home/telvane-16.fnt"
rm "$home/.telvane-seeded"
cp -a "$home/demo" "$work/demo-before"
run "$work/second.png" written
diff -r "$work/demo-before" "$home/demo" || fail "the second start changed the user's demo"
[[ -d "$home/telvane-16.fnt" ]] || fail "the second start replaced a user's folder"
[[ -f "$home/.telvane-seeded" ]] || fail "not seeded again"

# The demo home shows its layouts: most of the picture differs from the
# empty display of the first start once they are open.
shows_layout() {
  [[ -s "$1" ]] || return 1
  local differing
  differing=$(compare -metric AE "$work/first.png" "$1" null: 2>&1 || true)
  [[ "${differing%% *}" =~ ^[0-9]+$ && "${differing%% *}" -gt 100000 ]]
}
run "$work/demo.png" shows_layout --home "$home/demo"
echo "package checked"
