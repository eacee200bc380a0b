#!/usr/bin/env bash
# The Debian package from CPack: control data with the libraries it needs
# declared, and a file list limited to the program and its desktop files.
# Usage: package_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1 version=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$out/sorvane_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  ls "$out"
  echo "FAIL: no $(basename "$deb")"
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
# Names a package in Depends, with its version bound when asked: names() NAME [versioned]
names() {
  local re
  re=$(printf '%s' "$1" | sed 's/[+.]/\\&/g')
  if [ $# -gt 1 ]; then re="$re \\(>= [^)]+\\)"; else re="$re( |,|$)"; fi
  echo "$depends" | grep -Eq "(^|, |\\| )$re"
}
[ "$(field Package)" = sorvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
echo "Size: $(stat -c %s "$deb") bytes, Installed-Size: $(field Installed-Size) KiB"
for lib in libqt5widgets5 libqt5gui5 libqt5core5a libstdc++6 libc6; do
  names "$lib" versioned || fail "Depends lacks a versioned $lib"
done
echo "$depends" | grep -q 'asan\|ubsan' && fail "Depends on sanitizer runtimes"

# Files: the program and the desktop files under /usr, nothing else.
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$out/files"
cat >"$out/expected" <<'LIST'
./usr/bin/sorvane
./usr/share/applications/sorvane.desktop
./usr/share/icons/hicolor/scalable/apps/sorvane.svg
./usr/share/icons/hicolor/scalable/mimetypes/application-x-bdf.svg
./usr/share/icons/hicolor/scalable/mimetypes/application-x-edf.svg
./usr/share/mime/packages/sorvane.xml
LIST
missing=$(comm -13 "$out/files" "$out/expected")
[ -z "$missing" ] || fail "missing from the package: $missing"
outside=$(grep -v '^\./usr/\(bin\|share\)/' "$out/files")
[ -z "$outside" ] || fail "outside /usr/bin and /usr/share: $outside"
dpkg-deb -c "$deb" | awk '$2 != "root/root" {print; bad=1} END {exit bad}' ||
  fail "files not owned by root"

# The packaged program: stripped, every library it links is provided by a
# package that Depends names, and it runs.
dpkg-deb -x "$deb" "$out/root"
program=$out/root/usr/bin/sorvane
file -b "$program" | grep -q ', stripped' || fail "the program is not stripped: $(file -b "$program")"
for needed in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
  path=$(ldd "$program" | awk -v n="$needed" '$1 == n {print $3}')
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
  if [ -z "$owner" ]; then
    fail "$needed ($path) belongs to no Debian package"
  elif ! names "$owner"; then
    fail "$needed comes from $owner, which Depends does not name"
  fi
done
[ "$(env -u DISPLAY "$program" --version)" = "Sorvane $version" ] ||
  fail "the packaged program does not answer --version"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package checks passed"
