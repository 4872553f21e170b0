#!/usr/bin/env bash
# zvrace's demo paths: a short recorded race reads back and replays exactly; a demo cut short plays
# up to its cut, as the game plays it; a foreign, a missing demo, one naming a track outside the
# track list and one whose clock jumps where no race clock goes are refused, with the reason the
# game gives; a missing name is a usage error.
#   zvrace_demo_test.sh ZVRACE
set -u
zvrace=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "FAIL: $*"
    echo "$out"
    exit 1
}
expect() { # expect RC PATTERN ARGS...: exit status and a line of the output
    local want=$1 pattern=$2
    shift 2
    out=$("$zvrace" "$@" 2>&1)
    local rc=$?
    [ "$rc" -eq "$want" ] || fail "zvrace $* exited $rc, not $want"
    grep -qE -- "$pattern" <<<"$out" || fail "zvrace $* said nothing like: $pattern"
}

demo=$dir/race.zvdemo
# The time limit ends the race before anyone finishes (3); the recording is still read back whole.
expect 3 "read back: [0-9]+ states, 0 differ or are missing" \
    --robots 3 --laps 1 --limit 4 --record "$demo"
grep -qE "finishing order and laps the same" <<<"$out" || fail "replay differs"
grep -qE "^version 6, 3 riders, 1 laps" <<<"$out" || fail "no summary"

expect 0 "replayed 3 of 3 riders" --play "$demo"
grep -qE "^  #[0-9]+ Roborider \(.*\): [0-9]+ states" <<<"$out" || fail "no rider lines"
grep -qE "replay: [1-9][0-9]* of [0-9]+ recorded states posed" <<<"$out" || fail "nothing posed"

size=$(stat -c %s "$demo")
head -c $((size - 100)) "$demo" >"$dir/cut.zvdemo" # inside the last block
expect 0 "ends in a cut or damaged block" --play "$dir/cut.zvdemo"
grep -qE "replay: [1-9][0-9]* of [0-9]+ recorded states posed" <<<"$out" || fail "cut: nothing posed"
head -c 40 "$demo" >"$dir/header.zvdemo" # inside the header
expect 1 "cannot read demo .*: not a demo" --play "$dir/header.zvdemo"
head -c 3000 /dev/urandom >"$dir/noise.zvdemo"
expect 1 "cannot read demo" --play "$dir/noise.zvdemo"
expect 1 "cannot read demo" --play "$dir/absent.zvdemo"
# A track name is a key into the track list, never a path: a parent-directory name is refused
# by the reader, an unknown one by the list.
sed '2s|^tracks/pinehollow$|../../etc/passwdx|' "$demo" >"$dir/away.zvdemo"
expect 1 "cannot read demo" --play "$dir/away.zvdemo"
sed '2s|^tracks/pinehollow$|tracks/pinehollox|' "$demo" >"$dir/other.zvdemo"
expect 1 "not in the track list" --play "$dir/other.zvdemo"

# Hand-made demos of one rider: blocks of one state each, stamped with the tics given as
# "block_tic:state_tic" pairs. The clock jumps to the first block's tic.
forge() {
    local out=$1 prev=0
    shift
    printf 'ZV06   1          0          1       1792\ntracks/pinehollow\nyz250f(2017)||||\n7\nforged\n\n' >"$out"
    for pair in "$@"; do
        le32 $((44 ^ prev)) >>"$out"
        le32 "${pair%%:*}" >>"$out"
        printf '\001\000' >>"$out" # type 1, rider 0
        le32 "${pair##*:}" >>"$out"
        head -c 39 /dev/zero >>"$out"
        prev=44
    done
}
le32() { # a 32-bit two's complement little-endian integer
    local v=$(($1 & 0xffffffff))
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) \
        $((v >> 16 & 255)) $((v >> 24 & 255)))"
}
forge "$dir/fine.zvdemo" 16:4 32:20
expect 0 "replayed 1 of 1 riders" --play "$dir/fine.zvdemo"
# A clock jump no race clock makes is refused with its reason, as the game refuses it.
forge "$dir/jump.zvdemo" 2147483647:0
expect 1 "cannot read demo .*stamped tic 2147483647, a clock jump no race makes" --play "$dir/jump.zvdemo"
forge "$dir/back.zvdemo" -1:0 2147483647:4
expect 1 "stamped tic -1, a clock jump" --play "$dir/back.zvdemo"
forge "$dir/state.zvdemo" 16:4 32:2147483647
expect 1 "a state in the block at byte [0-9]+ is stamped tic 2147483647" --play "$dir/state.zvdemo"

expect 2 "usage" --play
expect 2 "usage" --robots 2 --record
expect 2 "usage" --record "$demo" --runs 2
expect 2 "usage" --record "$demo" --play "$demo"
# Folders along a recording's path are made; a path through a plain file cannot be.
expect 4 "cannot record to" --robots 2 --limit 1 --record "$demo/x.zvdemo"
echo "zvrace demo paths: all as expected"
