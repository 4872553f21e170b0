#!/usr/bin/env bash
# cmake --install as a packager runs it: the game, its data, the desktop entry and the icon, the
# server with its configuration and systemd units land under the prefix; the installed server and
# game started from another directory find their data, the game loads the default track.
#   install_test.sh GAME_BINARY
set -uo pipefail
game=$1
build=$(cd "$(dirname "$game")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; echo "FAIL: install"; exit 1; }
for f in bin/zelvo share/zelvo/zzzz.saf share/applications/zelvo.desktop \
         share/icons/hicolor/256x256/apps/zelvo.png bin/zvserver bin/zvload etc/zvserver.conf \
         lib/systemd/system/zvserver.service lib/systemd/system/zvserver@.service \
         share/metainfo/org.zelvo.Zelvo.metainfo.xml; do
  [ -s "$prefix/$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done
head -c 8 "$prefix/share/icons/hicolor/256x256/apps/zelvo.png" | od -An -tx1 | grep -q "89 50 4e 47" ||
  { echo "FAIL: the icon is not a PNG"; exit 1; }
grep -q '^Exec=zelvo' "$prefix/share/applications/zelvo.desktop" || { echo "FAIL: desktop entry"; exit 1; }
grep -q '^Type=notify' "$prefix/lib/systemd/system/zvserver.service" || { echo "FAIL: the unit is not Type=notify"; exit 1; }

# The installed server, started from / with the installed configuration, finds the data and
# listens; it ends cleanly on SIGTERM.
port=$((20000 + $$ % 20000))
(cd / && XDG_DATA_HOME=$tmp/home exec timeout 60 "$prefix/bin/zvserver" \
   --config "$prefix/etc/zvserver.conf" --port $port >"$tmp/server.out" 2>&1) &
spid=$!
for _ in $(seq 100); do grep -q "listening" "$tmp/server.out" && break; sleep 0.1; done
grep -q "listening on UDP port $port" "$tmp/server.out" || { echo "FAIL: the installed server did not start"; cat "$tmp/server.out"; exit 1; }
kill -TERM "$spid"  # timeout passes it on
wait "$spid"
grep -q "stopping" "$tmp/server.out" || { echo "FAIL: the installed server did not stop cleanly"; cat "$tmp/server.out"; exit 1; }

# Started from / with nothing but the prefix: it must find the data and load the track.
mkdir -p "$tmp/home"
(cd / && HOME=$tmp/home XDG_DATA_HOME=$tmp/home SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
   LIBGL_ALWAYS_SOFTWARE=1 timeout 60 "$prefix/bin/zelvo" --nosound --track pinehollow \
   >"$tmp/game.out" 2>&1) &
gpid=$!
log=$tmp/home/Zelvo/lastlog.txt
for _ in $(seq 600); do
  grep -q "Max loading delay was" "$log" 2>/dev/null && break
  kill -0 "$gpid" 2>/dev/null || break
  sleep 0.1
done
pkill -f "$prefix/bin/zelvo" 2>/dev/null
wait "$gpid" 2>/dev/null
grep -q "Max loading delay was" "$log" 2>/dev/null || { echo "FAIL: the installed game did not load the track"; cat "$tmp/game.out"; tail -20 "$log" 2>/dev/null; exit 1; }
echo "installed under $prefix and loaded the default track"
