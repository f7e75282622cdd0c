#!/usr/bin/env bash
# Builds the core's fuzz targets with clang and runs each for a bounded time
# on the committed seed corpus (a scratch copy: the corpus in git stays small),
# as many at once as there are cores.
# scripts/fuzz.sh [SECONDS per target, default 20]
# scripts/fuzz.sh --runs N [TARGET ...]   N executions per target instead
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --runs ]; then
  limit=(-runs="$2"); what="$2 runs"; shift 2
else
  limit=(-max_total_time="${1:-20}"); what="${1:-20}s"; shift $(($# > 0 ? 1 : 0))
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(Dispatch CleanPath Base64 Reveal Url Attachments Mailto)
[ -f build-fuzz/build.ninja ] || CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELMORA_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build build-fuzz --parallel
run() {
  local target=$1 work=build-fuzz/corpus/$1 started=$SECONDS
  mkdir -p "$work"
  cp -n fuzz/corpus/$target/* "$work"/ 2>/dev/null || true
  if build-fuzz/fuzz_$target "$work" "${limit[@]}" -print_final_stats=1 \
       -artifact_prefix=build-fuzz/$target- >build-fuzz/$target.log 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/{print $NF}' build-fuzz/$target.log)
    echo "fuzz $target: ok, $runs executions in $((SECONDS - started)) s ($what limit)"
  else
    echo "fuzz $target: FAILED (see build-fuzz/$target.log)"
    tail -n 30 build-fuzz/$target.log
    return 1
  fi
}
# Each target's lines are kept apart and printed in the targets' order.
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  rm -f "build-fuzz/$target.ok"
  (run "$target" >"build-fuzz/$target.result" && touch "build-fuzz/$target.ok") &
done
wait
failed=0
for target in "${targets[@]}"; do
  cat "build-fuzz/$target.result"
  [ -f "build-fuzz/$target.ok" ] || failed=1
done
exit $failed
