#!/usr/bin/env bash
# Builds the Debian package (the package preset, in build-package/deb/) and,
# with "check", tries it the way a user would: installs it with dpkg into a
# scratch root of its own, runs both installed programs on the example,
# opens both manual pages with man -l, has bash-completion load the
# completion of both, removes the package and checks that no file of it
# stays; then runs lintian on it. Needs no root and leaves the system as it
# was.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset package >/dev/null
cmake --build --preset package
# The package of an older version would stand beside the new one.
rm -f build-package/deb/kvxtab_*.deb
cpack --preset package >/dev/null
deb=$(ls build-package/deb/kvxtab_*.deb)
echo "built $deb"
[ "${1:-}" = check ] || exit 0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
touch "$admin/status"
# The scratch root lists none of the system's packages: the dependencies are
# the system's own, which the programs run on. A slim system's dpkg leaves
# out the manual pages and documents (path-exclude): here every file goes in.
dpkg_here=(dpkg --root="$root" --force-not-root --force-script-chrootless --force-depends
  --log=/dev/null --path-include='*')
"${dpkg_here[@]}" --install "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; exit 1; }

fail() {
  echo "package check: $*" >&2
  exit 1
}
usr=$root/usr
version=$(dpkg-deb -f "$deb" Version)
for program in loadtab dumptab; do
  [ -x "$usr/bin/$program" ] || fail "$program is not in /usr/bin"
  "$usr/bin/$program" --version | grep -qx "$program $version" ||
    fail "$program --version does not give the package's version"
  page=$usr/share/man/man1/$program.1.gz
  man -l "$page" 2>&1 | grep -q "^NAME" || fail "man -l does not open $page"
  # sed reads the whole page: a head that ends early would stop zcat with
  # SIGPIPE, which pipefail takes for a failure.
  [[ $(zcat "$page" | sed -n 1p) == *"\"kvxtab $version\""* ]] ||
    fail "the manual page's title line does not name version $version"
  # bash-completion finds the completion by the program's name, as a shell would.
  XDG_DATA_DIRS=$usr/share bash --norc -c \
    "source /usr/share/bash-completion/bash_completion && __load_completion $program &&
     complete -p $program" | grep -q "_kvxtab_$program $program" ||
    fail "bash-completion does not load the completion of $program"
done
for doc in copyright changelog.gz README.md; do
  [ -f "$usr/share/doc/kvxtab/$doc" ] || fail "/usr/share/doc/kvxtab/$doc is missing"
done

# The example both ways: a table built from it, and the table written back.
work=$scratch/work
mkdir "$work"
cp examples/customer.def examples/customer.txt "$work"
(
  cd "$work"
  "$usr/bin/loadtab" --batch customer.def customer.txt customer.dbf
  "$usr/bin/dumptab" --batch --definition customer.dbf out.txt
  "$usr/bin/loadtab" --batch out.def out.txt copy.dbf
) 2>"$scratch/runs.log" || { cat "$scratch/runs.log"; fail "the installed programs failed on the example"; }
[ "$(wc -l <"$work/out.txt")" -eq 12 ] || fail "dumptab did not write the example's twelve records"
cmp -s "$work/customer.dbf" "$work/copy.dbf" ||
  cmp -s <(tail -c +33 "$work/customer.dbf") <(tail -c +33 "$work/copy.dbf") ||
  fail "the table rebuilt from dumptab's files differs from the first"

"${dpkg_here[@]}" --purge kvxtab >/dev/null
left=$(find "$root" -path "$admin" -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left after the package was removed: $left"
echo "installed, run and removed in a scratch root"

# No error and no warning; the README (The Debian package) explains the
# tags of lower levels that remain.
lintian --fail-on error,warning "$deb"
echo "lintian: clean"
