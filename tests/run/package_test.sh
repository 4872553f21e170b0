#!/usr/bin/env bash
# cpack as a packager runs it: the three Debian packages are built from the build tree, depend on
# each other and on the libraries their binaries link, and unpacked hold a game and a server that
# run from their /usr paths, a configuration that stays the administrator's, units for /usr, and
# AppStream metadata and a desktop entry that the validators accept.
#   package_test.sh GAME_BINARY
set -uo pipefail
build=$(cd "$(dirname "$1")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
(cd "$build" && cpack -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack"; }
version=$(dpkg-deb -f "$tmp"/out/zelvo-data_*_all.deb Version) || fail "no zelvo-data package"
game=$tmp/out/zelvo_${version}_amd64.deb server=$tmp/out/zelvo-server_${version}_amd64.deb
[ -f "$game" ] && [ -f "$server" ] || { ls "$tmp/out"; fail "the game and server packages"; }
for deb in "$game" "$server"; do
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *"zelvo-data (= $version)"* && $depends == *libode8* ]] || fail "$(basename "$deb") depends on: $depends"
done
[[ $(dpkg-deb -f "$server" Depends) != *libsdl2* ]] || fail "the server pulls in SDL"
dpkg-deb --ctrl-tarfile "$server" | tar -xO ./conffiles | grep -qx /etc/zvserver.conf || fail "conffiles"

root=$tmp/root
for deb in "$tmp"/out/*.deb; do dpkg-deb -x "$deb" "$root"; done
for f in usr/bin/zelvo usr/bin/zvserver usr/bin/zvload usr/share/zelvo/zzzz.saf etc/zvserver.conf \
         usr/lib/systemd/system/zvserver.service usr/lib/systemd/system/zvserver@.service \
         usr/share/applications/zelvo.desktop usr/share/metainfo/org.zelvo.Zelvo.metainfo.xml; do
  [ -s "$root/$f" ] || fail "$f not packaged"
done
grep -qx 'ExecStart=/usr/bin/zvserver --config /etc/zvserver.conf' "$root/usr/lib/systemd/system/zvserver.service" ||
  fail "the unit's paths: $(grep ExecStart "$root/usr/lib/systemd/system/zvserver.service")"
"$root/usr/bin/zelvo" --help >"$tmp/help" 2>&1 && grep -q "usage: zelvo" "$tmp/help" || fail "zelvo --help: $(cat "$tmp/help")"
"$root/usr/bin/zvserver" --help >"$tmp/help" 2>&1 && grep -q "usage: zvserver" "$tmp/help" || fail "zvserver --help"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.zelvo.Zelvo.metainfo.xml" >"$tmp/as.log" 2>&1 ||
  { cat "$tmp/as.log"; fail "appstreamcli validate"; }
desktop-file-validate "$root/usr/share/applications/zelvo.desktop" || fail "desktop-file-validate"
echo "packages $(cd "$tmp/out" && ls ./*.deb | xargs -n1 basename | tr '\n' ' ')built, unpacked and validated"
