#!/usr/bin/env bash
# prova_installazione.sh BUILD VERSION CMAKE CPACK
#
# Installs the build tree BUILD into a temporary prefix and checks what is
# there; then builds the Debian package and checks its contents and its
# dependencies.  Prints what it finds; ends with 1 at the first failure.
set -euo pipefail
build=$1 versione=$2 cmake=$3 cpack=$4
lavoro=$(mktemp -d)
trap 'rm -rf "$lavoro"' EXIT

errori=0
verifica() {  # verifica NAME COMMAND...: runs the command, notes a failure
  local nome=$1; shift
  if "$@"; then echo "ok: $nome"; else echo "FAILED: $nome" >&2; errori=$((errori + 1)); fi
}

# What an install holds, under the prefix, and nothing else: no tests, no
# benchmarks.
attesi="bin/decoder-emulator
bin/tavolux-race
share/applications/tavolux-race.desktop
share/icons/hicolor/scalable/apps/tavolux-race.svg
share/metainfo/it.tavolux.race.metainfo.xml"

# --- An install into a temporary prefix -------------------------------------
prefisso=$lavoro/prefisso
"$cmake" --install "$build" --prefix "$prefisso" >/dev/null
installati=$(cd "$prefisso" && find . -type f -o -type l | sed 's|^\./||' | sort)
echo "Installed under the prefix:"; sed 's/^/  /' <<<"$installati"
verifica "the installed files" test "$installati" = "$attesi"

desktop=$prefisso/share/applications/tavolux-race.desktop
metainfo=$prefisso/share/metainfo/it.tavolux.race.metainfo.xml
verifica "desktop-file-validate" desktop-file-validate "$desktop"
verifica "appstreamcli validate" appstreamcli validate --no-net --pedantic "$metainfo"
# The entry starts the installed program and shows the installed icon.
verifica "Exec= the installed console" grep -qx 'Exec=tavolux-race' "$desktop"
verifica "Icon= the installed icon" grep -qx 'Icon=tavolux-race' "$desktop"
verifica "Categories= Utility" grep -qx 'Categories=Utility;' "$desktop"
verifica "metainfo: launched by the entry" \
  grep -q '<launchable type="desktop-id">tavolux-race.desktop</launchable>' "$metainfo"
verifica "metainfo: release $versione" grep -q "<release version=\"$versione\"" "$metainfo"
verifica "icon: an SVG drawing" grep -q '<svg ' "$prefisso/share/icons/hicolor/scalable/apps/tavolux-race.svg"
# The installed programs run (their help and version need no display).
verifica "tavolux-race --version" \
  test "$(env -u DISPLAY "$prefisso/bin/tavolux-race" --version)" = "Tavolux Race $versione"
verifica "decoder-emulator --help" sh -c '"$0" --help >/dev/null' "$prefisso/bin/decoder-emulator"

# --- The Debian package -------------------------------------------------------
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$lavoro/pacchetto" >"$lavoro/cpack.log" 2>&1 ||
  { cat "$lavoro/cpack.log" >&2; echo "FAILED: cpack -G DEB" >&2; exit 1; }
pacchetti=("$lavoro"/pacchetto/tavolux-race_"$versione"_*.deb)
if [[ ${#pacchetti[@]} -ne 1 || ! -f ${pacchetti[0]} ]]; then
  echo "FAILED: no package tavolux-race_${versione}_<arch>.deb; cpack made:" >&2
  ls "$lavoro/pacchetto" >&2
  exit 1
fi
deb=${pacchetti[0]}

echo "dpkg-deb -I $(basename "$deb"):"; dpkg-deb -I "$deb" | sed 's/^/  /'
campo() { dpkg-deb -f "$deb" "$1"; }
verifica "Package: tavolux-race" test "$(campo Package)" = tavolux-race
verifica "Version: $versione" test "$(campo Version)" = "$versione"
verifica "a maintainer" test -n "$(campo Maintainer)"
verifica "a description" test -n "$(campo Description)"
dipendenze=$(campo Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins qt6-translations-l10n libc6 libstdc++6; do
  verifica "Depends: $p" grep -qx "$p" <<<"$dipendenze"
done

contenuto=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sed 's|^\./usr/||' | sort)
echo "dpkg-deb -c $(basename "$deb") (files):"; sed 's/^/  /' <<<"$contenuto"
verifica "the package holds the installed files under /usr" test "$contenuto" = "$attesi"

if ((errori)); then
  echo "$errori check(s) failed" >&2
  exit 1
fi
