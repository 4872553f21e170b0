#!/usr/bin/env bash
# Builds an OCI image of the race server with no base image to download (Debian's buildah, from
# scratch): the stripped zvserver, the shared libraries ldd lists with the dynamic loader, the
# data archive, the example configuration, a non-root user; zvserver is the entrypoint and UDP
# 19800 the port. Then checks it as a runtime gets it: pushed to an OCI layout, unpacked (umoci),
# zvserver started from its root file system with the image's entrypoint, command and user
# (chroot: on these machines podman cannot run containers), taking riders on loopback; and
# reports its size.
#   scripts/image.sh [BUILD_DIR] [IMAGE]      (as root; IMAGE defaults to zelvo-server:latest)
# The image stays in buildah's storage (vfs); push it with
#   buildah --storage-driver vfs push IMAGE docker://REGISTRY/zelvo-server:TAG
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
image=${2:-zelvo-server:latest}
server=$build/tools/zvserver/zvserver
for f in "$server" "$build/zzzz.saf" "$build/tools/zvserver/zvload"; do
  [ -f "$f" ] || { echo "image.sh: $f is missing: build first (scripts/build.sh $build)" >&2; exit 1; }
done
for tool in buildah umoci; do
  command -v $tool >/dev/null || { echo "image.sh: needs $tool (apt-get install buildah umoci)" >&2; exit 1; }
done
bah=(buildah --storage-driver vfs)
work=$(mktemp -d)
ctr=""
cleanup() {
  [ -n "${spid:-}" ] && kill "$spid" 2>/dev/null
  [ -n "$ctr" ] && "${bah[@]}" rm "$ctr" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

echo "== building $image from scratch"
ctr=$("${bah[@]}" from scratch)
root=$("${bah[@]}" mount "$ctr")
install -d -m 755 "$root"/usr/bin "$root"/usr/share/zelvo "$root"/etc "$root"/home/zelvo
install -d -m 1777 "$root"/tmp
strip -o "$root/usr/bin/zvserver" "$server"
chmod 755 "$root/usr/bin/zvserver"
install -m 644 "$build/zzzz.saf" "$root/usr/share/zelvo/zzzz.saf"
install -m 644 tools/zvserver/zvserver.conf.example "$root/etc/zvserver.conf"
# Every library the server loads, at the path the loader looks for it, and the loader itself.
ldd "$server" | awk '/=> \//{print $3} /^\t\/.*ld-linux/{print $1}' | while read -r lib; do
  install -D -m 644 "$(readlink -f "$lib")" "$root$lib"
done
chmod 755 "$root"/lib64/ld-linux-x86-64.so.2 2>/dev/null || true
# The server runs as zelvo (uid 1000), never as root; its home holds what it writes.
printf 'root:x:0:0:root:/root:/sbin/nologin\nzelvo:x:1000:1000:Zelvo race server:/home/zelvo:/sbin/nologin\n' >"$root/etc/passwd"
printf 'root:x:0:\nzelvo:x:1000:\n' >"$root/etc/group"
chown 1000:1000 "$root/home/zelvo"
"${bah[@]}" umount "$ctr" >/dev/null
"${bah[@]}" config --user 1000:1000 --workingdir /home/zelvo --env XDG_DATA_HOME=/home/zelvo \
  --env ZV_HOME=/usr/share/zelvo \
  --port 19800/udp --entrypoint '["/usr/bin/zvserver"]' --cmd '["--config", "/etc/zvserver.conf"]' \
  --label org.opencontainers.image.title="Zelvo race server" \
  --label org.opencontainers.image.version="$(awk -F'[ )]' '/project\(zelvo VERSION/{print $3}' CMakeLists.txt)" \
  "$ctr"
"${bah[@]}" commit --rm "$ctr" "$image" >/dev/null
ctr=""

echo "== checking $image as a runtime gets it"
"${bah[@]}" push --quiet "$image" "oci:$work/oci:check"
umoci unpack --image "$work/oci:check" "$work/bundle" >/dev/null
layers=$(du -cb "$work"/oci/blobs/sha256/* | tail -1 | cut -f1)
unpacked=$(du -sb "$work/bundle/rootfs" | cut -f1)
# The entrypoint and command the image's configuration gives, with its environment, as its
# user, in its root.
spec() { python3 -c 'import json,sys; p=json.load(open(sys.argv[1]))["process"]; print(eval(sys.argv[2]))' "$work/bundle/config.json" "$1"; }
uid=$(spec 'p["user"]["uid"]') gid=$(spec 'p["user"]["gid"]')
read -ra cmd <<<"$(spec '" ".join(p["args"])')"
read -ra environment <<<"$(spec '" ".join(p["env"])')"
port=$((20000 + $$ % 20000))
env -i "${environment[@]}" "$(command -v chroot)" --userspec="$uid:$gid" "$work/bundle/rootfs" "${cmd[@]}" \
  --port $port >"$work/server.log" 2>&1 &
spid=$!
for _ in $(seq 100); do grep -q "listening" "$work/server.log" && break; sleep 0.1; done
if ! "$build/tools/zvserver/zvload" --riders 2 --seconds 3 --port $port >"$work/zvload.txt"; then
  cat "$work/server.log" "$work/zvload.txt"
  echo "FAIL: the server in the image did not take riders" >&2
  exit 1
fi
kill -TERM "$spid"
wait "$spid" || { cat "$work/server.log"; echo "FAIL: the server did not stop cleanly" >&2; exit 1; }
spid=""
head -2 "$work/zvload.txt"
grep -E "listening|stopping" "$work/server.log"
echo "image $image: $((layers / 1000)) kB as pulled (compressed layers and configuration)," \
  "$((unpacked / 1000)) kB unpacked; zvserver from it as uid $uid took riders on UDP $port"
