#!/usr/bin/env bash
# Builds LOADTAB and starts it on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target loadtab dumptab
cd examples
exec ../build/loadtab customer.def customer.txt customer.dbf
