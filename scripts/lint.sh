#!/usr/bin/env bash
# Checks the C++ files a change touches: their layout with clang-format
# (.clang-format, check only) and their code with clang-tidy (.clang-tidy)
# against the compile database of build/lint: the native tree configured
# (never built) with a source per file, which the test build, whose
# libraries build as one source each, does not give.
#   scripts/lint.sh              the files the last 20 commits changed (merges
#                                aside: their branches' commits count)
#   scripts/lint.sh REVISION     the files changed between REVISION and HEAD
#   scripts/lint.sh --all        every file
#   --product (first)            clang-tidy on the product's sources only, not
#                                the tests' (CI: the tests' are formatted
#                                still); clang-format on all
# clang-format checks the .cpp and .h files, clang-tidy the .cpp files that
# the native build compiles; the Windows-only folders and the fuzz targets are not
# in it. The files are checked as they are in the working tree.
# Exit status: 0 clean, 1 findings (printed), 2 usage, or no compile
# database for the files to check.
# Environment: JOBS clang-tidy jobs (default: the processors, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
  echo "usage: scripts/lint.sh [REVISION | --all]" >&2
  exit 2
}

# Sources that the native build does not compile: the Windows build's and
# the fuzz build's (scripts/fuzz.sh).
not_compiled='^(src/platform/windows|tools/pixadj/windows|src/ui/win32|src/ui/windows|drivers/sim/windows|tests/support/windows|tests/windows|tests/fuzz)/'
database=build/lint/compile_commands.json

product=0
if [ "${1:-}" = "--product" ]; then
  product=1
  shift
fi
[ $# -le 1 ] || usage
all=0
recent=0
base=""
case "${1:-}" in
  --all) all=1 ;;
  "") recent=1 ;;
  -*) usage ;;
  *)
    base=$1
    git rev-parse -q --verify "$base^{commit}" >/dev/null || { echo "lint: no revision $base" >&2; exit 2; } ;;
esac

files=()
if [ $all -eq 1 ]; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
elif [ $recent -eq 1 ]; then
  # What the last 20 commits wrote themselves: a merge brings nothing of its
  # own but what its commits (among the 20 when they are recent) did.
  mapfile -t files < <(git log -20 --no-merges --name-only --format= -- '*.cpp' '*.h' | sort -u)
else
  mapfile -t files < <(git diff --name-only --diff-filter=d "$base" HEAD -- '*.cpp' '*.h')
fi
format_files=()
tidy_files=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  format_files+=("$file")
  if [[ "$file" == *.cpp ]] && ! [[ "$file" =~ $not_compiled ]] && ! { [ $product -eq 1 ] && [[ "$file" =~ ^(tests|bench|examples)/ ]]; }; then
    tidy_files+=("$file")
  fi
done
if [ ${#format_files[@]} -eq 0 ]; then
  echo "lint: no C++ file to check" >&2
  exit 0
fi

if [ ${#tidy_files[@]} -gt 0 ]; then
  cmake -S . -B build/lint -G Ninja -DPIXADJ_UNITY_BUILD=OFF >/dev/null
  # A .cpp file outside those folders that the database does not hold is in
  # no target.
  compiled=$(grep -o '"file": *"[^"]*"' "$database" | sed 's/^"file": *"\(.*\)"$/\1/')
  missing=()
  for file in "${tidy_files[@]}"; do
    grep -qxF "$root/$file" <<<"$compiled" || missing+=("$file")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "lint: the native build does not compile ${missing[*]} (add them to a target)" >&2
    exit 2
  fi
fi
if ! command -v clang-format >/dev/null || ! command -v clang-tidy >/dev/null; then
  bash scripts/setup.sh
fi

status=0
echo "lint: clang-format on ${#format_files[@]} files, clang-tidy on ${#tidy_files[@]}" >&2
if ! clang-format --dry-run -Werror "${format_files[@]}" 2>&1; then
  echo "lint: clang-format: the files above differ from .clang-format's layout (clang-format -i FILE fixes them)"
  status=1
fi

if [ ${#tidy_files[@]} -gt 0 ]; then
  jobs=${JOBS:-$(nproc)}
  [ "$jobs" -gt 8 ] && jobs=8
  logs=$(mktemp -d)
  trap 'rm -rf "$logs"' EXIT
  # One log per file, kept when clang-tidy reports something.
  printf '%s\0' "${tidy_files[@]}" | xargs -0 -P "$jobs" -I{} sh -c '
    log="$1/$(printf "%s" "$2" | tr / %).log"
    clang-tidy -p build/lint --quiet "$2" >"$log" 2>&1 && rm -f "$log"
    exit 0' sh "$logs" {}
  failed=("$logs"/*.log)
  if [ -e "${failed[0]}" ]; then
    # Paths relative to the tree, headers reached through build/lint's layer
    # links included; each finding once, however many files include its
    # header; clang's counts left out.
    paths=()
    for link in build/lint/layers/*/*; do
      [ -L "$link" ] && paths+=(-e "s|^$root/$link/|$(realpath --relative-to="$root" "$link")/|")
    done
    cat "${failed[@]}" |
      sed "${paths[@]}" -e "s|^$root/||" |
      { grep -vE '^([0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.|Error while processing .*)$' || true; } |
      awk '/^[^ ].*:[0-9]+:[0-9]+: (error|warning): / { skip = seen[$0]++ } !skip'
    echo "lint: clang-tidy: findings in ${#failed[@]} of ${#tidy_files[@]} files"
    status=1
  fi
fi
exit $status
