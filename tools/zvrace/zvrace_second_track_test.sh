#!/bin/sh
# The second shipped track races as the default one does: 8 robots over 2 laps on three seeds,
# at least 23 of the 24 riders finishing (95 %).
set -eu
zvrace=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
finished=0
for seed in 1 2 3; do
    XDG_DATA_HOME=$home "$zvrace" --track tracks/dustbowl --robots 8 --laps 2 --seed "$seed" \
        --limit 600 >"$home/race$seed.txt"
    n=$(grep -c ' laps 2 .* finished (' "$home/race$seed.txt" || true)
    echo "seed $seed: $n of 8 finished"
    finished=$((finished + n))
done
[ "$finished" -ge 23 ] || { cat "$home"/race*.txt; exit 1; }
