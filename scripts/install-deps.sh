#!/usr/bin/env bash
# Installs the Debian packages a build needs: "build" the programs alone,
# "test" (the default) the programs, the tests, the fuzz targets and the
# benchmarks. Only missing packages are installed; nothing happens when all
# are there.
set -euo pipefail

build_packages=(cmake ninja-build g++ libncurses-dev)
test_packages=(
  clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  tmux python3 python3-dbfread python3-dbf dbview gdal-bin pgdbf
  groff mandoc hyperfine time strace valgrind
  dpkg-dev file lintian man-db bash-completion
)

case "${1:-test}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [build|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
