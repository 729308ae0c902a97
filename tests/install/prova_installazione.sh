#!/usr/bin/env bash
# prova_installazione.sh BUILD VERSION CMAKE CPACK
#
# Installs the build tree BUILD into a temporary prefix and checks what is
# there; runs the installed console (as root when this runs as root) against
# the installed emulator on a virtual display, to see where its message log
# goes and how SIGTERM ends it; then builds the Debian package and checks its
# contents, its dependencies and what lintian says of it.  Prints what it
# finds; ends with 1 when a check fails.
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
share/doc/tavolux-race/changelog.gz
share/doc/tavolux-race/copyright
share/icons/hicolor/scalable/apps/tavolux-race.svg
share/man/man1/decoder-emulator.1.gz
share/man/man1/tavolux-race.1.gz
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
verifica "decoder-emulator --version: the same number" \
  test "$(env -u DISPLAY "$prefisso/bin/decoder-emulator" --version)" = "decoder-emulator EMU $versione"
# A manual page per program, with its options.
for programma in tavolux-race decoder-emulator; do
  verifica "man page of $programma" sh -c 'zcat "$0" | grep -q "^\.SH NAME" && zcat "$0" | grep -qF "\-\-version"' \
    "$prefisso/share/man/man1/$programma.1.gz"
done
verifica "copyright: machine-readable" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$prefisso/share/doc/tavolux-race/copyright"
verifica "changelog: this version" sh -c 'zcat "$0" | head -1 | grep -q "^tavolux-race ($1) "' \
  "$prefisso/share/doc/tavolux-race/changelog.gz" "$versione"

# --- The installed console, SIGTERM during reception ---------------------------
# Run by whoever runs this (root on CI and on a fresh machine), with a home of
# its own: the message log goes into that user's data folder, never beside the
# installed program, even though root may write there.  The emulator sends
# passings on a pseudo-terminal; the port is opened from the menu with the
# keyboard (Alt+C, O) on a virtual display; then SIGTERM ends the console as
# closing the window does: exit status 0, every record whole and the frames
# one after the other as the emulator sent them, no lock file of the port.
console=$lavoro/console
mkdir -p "$console/casa" "$console/config/Tavolux Race" "$console/esecuzione"
chmod 700 "$console/esecuzione"
linea=$console/linea
"$prefisso/bin/decoder-emulator" --link "$linea" --start-timing --rate 40 \
  --log "$console/emulatore.log" >"$console/emulatore.out" 2>&1 &
emulatore=$!
printf '[Ports]\nCom1=%s\n' "$linea" >"$console/config/Tavolux Race/Tavolux Race.conf"
# The port's lock file, named by Qt after the device's path.
blocchi() { ls /var/lock /run/lock /tmp 2>/dev/null | grep -F "LCK..${linea//\//_}" | sort -u || true; }
# On the virtual display: starts the console, opens the port, waits for some
# passings to be logged, sends SIGTERM and prints the console's exit status.
prova_console() {
  HOME=$console/casa XDG_CONFIG_HOME=$console/config XDG_RUNTIME_DIR=$console/esecuzione \
    QT_QPA_PLATFORM=xcb "$prefisso/bin/tavolux-race" --id 1 >"$console/console.out" 2>&1 &
  local pid=$! finestra= log="$console/casa/.local/share/Tavolux Race/Tavolux_Log.txt"
  finestra=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tavolux Race$' | head -1) || true
  for _ in 1 2; do
    [[ -n $finestra && -z $(blocchi) ]] || break
    xdotool windowfocus --sync "$finestra" key --clearmodifiers alt+c sleep 1 key o
    for _ in $(seq 150); do [[ -n $(blocchi) ]] && break; sleep 0.1; done
  done
  echo "lock while open: $(blocchi)"
  local n
  for _ in $(seq 200); do
    n=$(grep -c ' - ll=' "$log" 2>/dev/null || true)
    ((${n:-0} >= 10)) && break
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid"
  echo "exit status: $?"
}
[[ -e $linea ]] || sleep 2
esito=$(xvfb-run -a -s '-screen 0 1920x1080x24' bash -c "$(declare -f prova_console blocchi); \
  console='$console' linea='$linea' prefisso='$prefisso'; prova_console" 2>&1) || true
kill "$emulatore" 2>/dev/null; wait "$emulatore" 2>/dev/null || true
echo "The installed console (run as $(id -un)):"; sed 's/^/  /' <<<"$esito"
log="$console/casa/.local/share/Tavolux Race/Tavolux_Log.txt"
verifica "the port was opened (its lock file while open)" grep -q '^lock while open: .' <<<"$esito"
verifica "SIGTERM: exit status 0, as closing the window" grep -qx 'exit status: 0' <<<"$esito"
verifica "SIGTERM: no lock file of the port left" test -z "$(blocchi)"
verifica "the log in the data folder of $(id -un)" test -s "$log"
verifica "no log beside the installed program, nor elsewhere under the prefix" \
  test -z "$(find "$prefisso" -name 'Tavolux_Log.txt')"
# Every record whole (decoded line, byte values, a blank line), and the
# frames those of the emulator, one after the other, none left out.
# The frames the emulator sent, in its log's TX lines, one a line.
sed -n 's/^[^ ]* TX \([0-9A-F ]*[0-9A-F]\) *|.*/\1/p' "$console/emulatore.log" >"$console/inviati.txt"
record_interi() {
  [[ -s $log && $(tail -c 2 "$log" | od -An -c | tr -d ' ') == '\r\n' ]] || { echo "no log, or a record cut short" >&2; return 1; }
  awk -v inviati="$console/inviati.txt" '
    BEGIN { while ((getline riga < inviati) > 0) tx[++n] = riga }
    { sub(/\r$/, "") }
    NR % 3 == 2 {
      if ($0 !~ /^([0-9]+ )+ - ll=[0-9]+$/) { print "record " (NR + 1) / 3 " is not whole: " $0; rotto = 1; exit }
      hex = ""
      for (i = 1; i <= NF - 2; i++) hex = hex (i > 1 ? " " : "") sprintf("%02X", $i)
      if (NF - 2 != substr($NF, 4)) { print "record " (NR + 1) / 3 ": ll= is not its length"; rotto = 1; exit }
      frame[++m] = hex
    }
    NR % 3 == 0 && $0 != " " { print "record " NR / 3 " has no blank line"; rotto = 1; exit }
    END {
      if (rotto) exit 1
      if (NR % 3 || m < 10) { print m " records, " NR " lines"; exit 1 }
      for (k = 1; k <= n && tx[k] != frame[1]; k++) {}
      for (j = 1; j <= m; j++)
        if (tx[k + j - 1] != frame[j]) { print "record " j " is not the frame the emulator sent after the one before"; exit 1 }
      print "  " m " records, frames " k " to " k + m - 1 " of the emulator, one after the other"
    }' "$log"
}
verifica "every record whole, the frames one after the other as sent" record_interi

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

# Debian's checker: no error and no warning; its informational and pedantic
# notes are shown.
echo "lintian $(basename "$deb"):"
lintian_esito=0
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$lavoro/lintian.txt" 2>&1 || lintian_esito=$?
sed 's/^/  /' "$lavoro/lintian.txt"
verifica "lintian: no error, no warning" test "$lintian_esito" = 0

if ((errori)); then
  echo "$errori check(s) failed" >&2
  exit 1
fi
