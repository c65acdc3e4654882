#!/usr/bin/env bash
# The CPU an open editor costs, from /proc/<pid>/stat, under its own Xvfb.
#
#   bash tools/bench/editor-cpu.sh [build folder (build/release)] [seconds (20)] [rounds (3)]
#
#   idle     the Standalone with its window open and nothing changing
#   playing  the test host with the editor open and the transport playing in real time a
#            dense six-row pattern (the Standalone has no transport)
#
# Each round starts the program, lets it settle (KADRO_SETTLE_SECONDS, 5), then measures for
# the given seconds. Prints per case and round the share of one core taken by the whole
# process and by its message thread (the main thread), then the medians. The per-user folder
# is a fresh one in which the first-run card was already seen, so the editor itself shows.
# Needs Kadro_Standalone, Kadro_VST3, KadroTestHost and KadroMakeState built in the folder;
# KADRO_TEST_HOST names another test host (one with "serve --editor") for an older build.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
seconds=${2:-20}
rounds=${3:-3}
settle=${KADRO_SETTLE_SECONDS:-5}

standalone=$(find "$build" -path '*Standalone/Kadro' -type f | head -n 1)
bundle=$(find "$build" -name 'Kadro.vst3' -type d | head -n 1)
host=${KADRO_TEST_HOST:-$(find "$build" -name KadroTestHost -type f | head -n 1)}
makestate=$(find "$build" -name KadroMakeState -type f | head -n 1)

for need in "$standalone" "$bundle" "$host" "$makestate"; do
    [[ -e "$need" ]] || { echo "missing in $build: build Kadro_Standalone Kadro_VST3 KadroTestHost KadroMakeState" >&2; exit 1; }
done

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# A per-user folder where the first-run card is already seen.
export HOME="$work/home"
welcome=$(sed -n 's/.*config.welcomeVersion = "\(.*\)";.*/\1/p' "$root/src/core/KadroAudioProcessor.cpp")
mkdir -p "$HOME/.config/OSTREL/Kadro"
printf '{"telemetry": {"schema": 1, "welcome_version": "%s"}}\n' "$welcome" > "$HOME/.config/OSTREL/Kadro/settings.json"

HOME="$work/state-home" "$makestate" --project "$root/tools/hostbench/dense-6x16.json" "$work/dense.state" > /dev/null

# user + system clock ticks of /proc/<pid>/stat or /proc/<pid>/task/<tid>/stat
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1"; }

# measure <pid>: prints "<process %> <main thread %>" over $seconds
measure() {
    local pid=$1 hz p0 t0 p1 t1
    hz=$(getconf CLK_TCK)
    p0=$(ticks "/proc/$pid/stat"); t0=$(ticks "/proc/$pid/task/$pid/stat")
    sleep "$seconds"
    p1=$(ticks "/proc/$pid/stat"); t1=$(ticks "/proc/$pid/task/$pid/stat")
    awk -v p=$((p1 - p0)) -v t=$((t1 - t0)) -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "%.2f %.2f\n", 100 * p / hz / s, 100 * t / hz / s }'
}

# run_case <name> <command...>: the command runs under its own Xvfb; prints one line per round
run_case() {
    local name=$1
    shift
    for ((r = 1; r <= rounds; ++r)); do
        xvfb-run -a -s "-screen 0 1280x800x24" "$@" > "$work/$name.out" 2>&1 &
        local runner=$! pid=""
        for _ in $(seq 100); do
            pid=$(pgrep -n -P "$runner" -x -- "$(basename "$1" | cut -c1-15)" || true)
            [[ -n "$pid" ]] && break
            sleep 0.1
        done
        [[ -n "$pid" ]] || { echo "$name: the program did not start" >&2; cat "$work/$name.out" >&2; exit 1; }
        sleep "$settle"
        echo "$name round $r: $(measure "$pid")"
        kill -TERM "$pid" 2>/dev/null || true
        wait $runner 2>/dev/null || true
    done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

{
    run_case idle "$standalone"
    run_case playing "$host" serve "$bundle" --editor --play --plugin-state "$work/dense.state" --seconds $((settle + seconds + 30))
} | tee "$work/rounds.txt"

echo "% of one core, median of $rounds rounds of ${seconds} s (process / message thread):"
for name in idle playing; do
    process=$(awk -v n="$name" '$1 == n { print $4 }' "$work/rounds.txt" | median)
    thread=$(awk -v n="$name" '$1 == n { print $5 }' "$work/rounds.txt" | median)
    echo "  $name: $process / $thread"
done
