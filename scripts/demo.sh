#!/usr/bin/env bash
# Builds LOADTAB and DUMPTAB alone (no tests, in build-demo/) and starts
# LOADTAB on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake --preset demo >/dev/null
cmake --build --preset demo --target loadtab dumptab
cd examples
exec ../build-demo/loadtab customer.def customer.txt customer.dbf
