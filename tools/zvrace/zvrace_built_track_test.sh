#!/bin/sh
# The command-line track builder as an author uses it: a track folder from the example path file,
# then a race of 8 robots over 2 laps on it in which every robot finishes. A path the builder
# refuses names its point and its reason, and leaves nothing behind.
set -eu
zvgen=$1 zvrace=$2 path=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$zvgen" --build-track "$path" --out "$home/Zelvo/tracks/example" >"$home/built.txt"
grep -q '^Built "Six Point Loop"' "$home/built.txt"
XDG_DATA_HOME=$home "$zvrace" --track tracks/example --robots 8 --laps 2 --limit 600 >"$home/race.txt"
finished=$(grep -c ' laps 2 .* finished (' "$home/race.txt" || true)
[ "$finished" -eq 8 ] || { cat "$home/race.txt"; echo "$finished of 8 finished"; exit 1; }
# A figure eight crosses itself where its fourth point's stretch meets its first's.
sed 's/^point 300 110 28 5 jump 20 60 3$/point 90 70 28 5/; s/^point 70 170 28 5$/point 300 150 28 5/' \
    "$path" >"$home/crossing.path"
if "$zvgen" --build-track "$home/crossing.path" --out "$home/Zelvo/tracks/crossing" 2>"$home/err.txt"; then
    echo "a crossing path was built"; exit 1
fi
grep -q 'crossing.path: Point [0-9]*: the path after it crosses the path after point [0-9]*' "$home/err.txt" ||
    { cat "$home/err.txt"; exit 1; }
[ ! -e "$home/Zelvo/tracks/crossing" ]
