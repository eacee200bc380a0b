#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR: the program, a valid launcher
# entry, its icon and an EDF file type that desktops associate with it.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

if ! DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$dest/install.log" 2>&1; then
  cat "$dest/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
usr=$dest/usr
share=$usr/share
desktop=$share/applications/sorvane.desktop
mimexml=$share/mime/packages/sorvane.xml

for f in "$usr/bin/sorvane" "$desktop" "$mimexml" \
         "$share/icons/hicolor/scalable/apps/sorvane.svg" \
         "$share/icons/hicolor/scalable/mimetypes/application-x-edf.svg" \
         "$share/icons/hicolor/scalable/mimetypes/application-x-bdf.svg"; do
  [ -f "$f" ] || fail "not installed: ${f#"$dest"}"
done
[ -x "$usr/bin/sorvane" ] || fail "the program is not executable"
# The build's static libraries and headers are not part of an install.
stray=$(cd "$dest" && find . -name '*.a' -o -name '*.h' -o -path './usr/include*' -o -path './usr/local*')
[ -z "$stray" ] || fail "installed build internals: $stray"

# The launcher entry: valid, and every name in it points at an installed file.
validation=$(desktop-file-validate "$desktop" 2>&1)
[ $? -eq 0 ] && [ -z "$validation" ] || fail "desktop-file-validate: $validation"
key() { sed -n "s/^$1=//p" "$desktop"; }
exec_program=$(key Exec | cut -d' ' -f1)
[ -x "$usr/bin/$exec_program" ] || fail "Exec names '$exec_program', not the installed program"
key Exec | grep -q ' %[fFuU]$' || fail "Exec takes no file: $(key Exec)"
icon=$(key Icon)
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon '$icon' is not installed"
mimetype=$(key MimeType)
[ "$mimetype" = "application/x-edf;application/x-bdf;" ] || fail "MimeType is '$mimetype'"

# The icon and the MIME entry are well-formed XML; the MIME entry declares
# the types the launcher claims, with the *.edf and *.bdf globs.
for f in "$mimexml" "$share/icons/hicolor/scalable/apps/sorvane.svg"; do
  xmllint --noout "$f" || fail "not well-formed: ${f#"$dest"}"
done

# What a desktop does with the files: compile the MIME database and the
# launcher cache from the installed tree alone.
update-mime-database "$share/mime" || fail "update-mime-database refused the entry"
grep -qx '[0-9]*:application/x-edf:\*\.edf' "$share/mime/globs2" ||
  fail "*.edf is not mapped to application/x-edf: $(cat "$share/mime/globs2" 2>/dev/null)"
grep -qx '[0-9]*:application/x-bdf:\*\.bdf' "$share/mime/globs2" ||
  fail "*.bdf is not mapped to application/x-bdf: $(cat "$share/mime/globs2" 2>/dev/null)"
[ -s "$share/mime/mime.cache" ] || fail "no compiled MIME cache"
grep -q '<comment>EDF biosignal recording</comment>' "$share/mime/application/x-edf.xml" 2>/dev/null ||
  fail "the type has no description in the compiled database"
update-desktop-database "$share/applications" || fail "update-desktop-database refused the entry"
grep -qx 'application/x-edf=sorvane.desktop;' "$share/applications/mimeinfo.cache" ||
  fail "EDF files are not associated with the launcher: $(cat "$share/applications/mimeinfo.cache")"
grep -qx 'application/x-bdf=sorvane.desktop;' "$share/applications/mimeinfo.cache" ||
  fail "BDF files are not associated with the launcher: $(cat "$share/applications/mimeinfo.cache")"

# The installed program runs from its installed place.
[ "$(env -u DISPLAY "$usr/bin/sorvane" --version)" = "Sorvane 1.6" ] ||
  fail "the installed program does not answer --version"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install checks passed"
