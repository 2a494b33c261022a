#!/usr/bin/env bash
# The packing benchmarks of the build for any x86-64 (build/bench) against
# the build for this processor alone (build/bench-native, PACKRILL_NATIVE=ON).
# Each case runs alone, the two builds alternately, ROUNDS times each, pinned
# to the core idlest just before; each run packs five times. Prints per case
# the least processor time of each build and their ratio (default / native),
# and the median of each round's ratio of its two runs' least times, which
# spells of load on the whole machine (caches, memory) move less. Processor
# time: on a shared machine a run's wall time also holds the spells in
# which other programs had its core.
#
#   scripts/bench-isa.sh [FILTER]   FILTER: a benchmark regex, by default
#                                   every strategy and family at 10^6 and 10^7
#   ROUNDS=3 CPU=<core, else the idlest> PACKRILL_INSTRUCTIONS=<cap, default build only>
#   SKIP_BUILD=1 to measure the builds as they are; NATIVE_DIR, DEFAULT_DIR
#   (with SKIP_BUILD) to set other builds against each other
set -euo pipefail
cd "$(dirname "$0")/.."

filter=${1:-'^(NextFit|FirstFit|BestFit)/[^/]+/(1000000|10000000)/'}
rounds=${ROUNDS:-3}
cap=${PACKRILL_INSTRUCTIONS:-}
unset PACKRILL_INSTRUCTIONS
native_dir=${NATIVE_DIR:-build/bench-native}
default_dir=${DEFAULT_DIR:-build/bench}

if [[ -z ${SKIP_BUILD:-} ]]; then
  [[ -z ${NATIVE_DIR:-}${DEFAULT_DIR:-} ]] || { echo "NATIVE_DIR and DEFAULT_DIR want SKIP_BUILD=1" >&2; exit 1; }
  cmake --preset bench -DPACKRILL_NATIVE=OFF >/dev/null
  cmake --preset bench -B "$native_dir" -DPACKRILL_NATIVE=ON >/dev/null
  for dir in "$default_dir" "$native_dir"; do
    cmake --build "$dir" -j "${JOBS:-8}" --target packing_bench >/dev/null
  done
fi

# The core that was idlest over half a second, core 0 left to the system.
idlest_core() {
  local before after
  before=$(grep -E '^cpu[0-9]+ ' /proc/stat)
  sleep 0.5
  after=$(grep -E '^cpu[0-9]+ ' /proc/stat)
  paste <(echo "$before") <(echo "$after") |
    awk -v best=-1 '$1 != "cpu0" { idle = $(5 + 11) - $5; if (idle > best) { best = idle; core = substr($1, 4) } }
         END { print core }'
}
echo "$rounds rounds a build${cap:+, the default build capped to $cap}" >&2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Benchmark names hold regex characters (uniform_S2^31-1).
exact() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[]^$.*+?()[{}|\\]/\\&/g')"; }

run() {  # build, case, output file
  local dir=$1 name=$2 file=$3 cpu=${CPU:-$(idlest_core)}
  local -a env=()
  [[ $dir == "$default_dir" && -n $cap ]] && env=(PACKRILL_INSTRUCTIONS="$cap")
  if ! env "${env[@]}" taskset -c "$cpu" "$dir/bench/packing_bench" --benchmark_filter="$(exact "$name")" \
    --benchmark_out="$file" --benchmark_out_format=json >"$out/log" 2>&1; then
    echo "$dir: $name failed on core $cpu:" >&2
    tail -5 "$out/log" >&2
    exit 1
  fi
}

label() { [[ $1 == "$native_dir" ]] && echo native || echo default; }
# The least time of each build, and the median of the rounds' ratios.
summary() {
  jq -rn '[inputs | {file: input_filename, least: ([.benchmarks[] | select(.run_type == "iteration") | .cpu_time] | min)}]
    | (map(select(.file | test("/native-"))) | sort_by(.file)) as $native
    | (map(select(.file | test("/default-"))) | sort_by(.file)) as $default
    | ([range($native | length) as $round | $default[$round].least / $native[$round].least] | sort) as $ratios
    | ($ratios | length) as $n
    | [($native | map(.least) | min), ($default | map(.least) | min), (($ratios[($n - 1) / 2 | floor] + $ratios[$n / 2 | floor]) / 2)]
    | @tsv' "$out"/*-*.json
}

mapfile -t cases < <("$default_dir/bench/packing_bench" --benchmark_list_tests --benchmark_filter="$filter")
[[ ${#cases[@]} -gt 0 ]] || { echo "no benchmark matches $filter" >&2; exit 1; }

printf '%-58s %10s %10s %7s %7s\n' case "native ms" "default ms" ratio paired
for index in "${!cases[@]}"; do
  name=${cases[$index]}
  for ((round = 0; round < rounds; ++round)); do
    # Which build goes first alternates, so neither always follows the other.
    if (((round + index) % 2 == 0)); then order=("$native_dir" "$default_dir"); else order=("$default_dir" "$native_dir"); fi
    for dir in "${order[@]}"; do run "$dir" "$name" "$out/$(label "$dir")-$round.json"; done
  done
  read -r native default paired < <(summary)
  rm -f "$out"/*.json
  awk -v n="${name%%/iterations*}" -v a="$native" -v b="$default" -v p="$paired" \
    'BEGIN { printf "%-58s %10.2f %10.2f %7.3f %7.3f\n", n, a, b, b / a, p }'
done
