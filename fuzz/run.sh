#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 20), from its
# seed corpus in fuzz/corpus. Exits non-zero on the first finding, which libFuzzer saves
# as a crash- file in build-fuzz/findings. A longer hunt: bash fuzz/run.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNQUELL_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target filter_fuzz reader_fuzz cmdline_fuzz >/dev/null
rm -rf build-fuzz/findings
mkdir -p build-fuzz/findings
for name in filter reader cmdline; do
  # New inputs go to a scratch corpus; the seeds in the tree stay as they are.
  work=build-fuzz/corpus-$name
  log=build-fuzz/$name.log
  mkdir -p "$work"
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  if ! build-fuzz/fuzz/${name}_fuzz -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix=build-fuzz/findings/ "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "${name}_fuzz found a fault; the input is in build-fuzz/findings"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "${name}_fuzz: ${runs} runs in ${seconds}s, no finding"
done
