#!/usr/bin/env bash
# prova_script.sh SOURCE
#
# In copies of the source tree SOURCE, breaks on purpose a source file, the
# CMake configuration or the set-up, and checks that every script then ends
# with a non-zero status, shows the failing tool's message, and starts
# nothing after the failure; that a configuration that failed still gets the
# first-build notice; and that each purpose asks only for its own packages.
# Ends with 1 when a case does not hold.
set -uo pipefail
sorgente=$1
lavoro=$(mktemp -d)
trap 'rm -rf "$lavoro"' EXIT
chmod 755 "$lavoro"

# A copy of the tree without its builds.
copia() {
  local destinazione=$lavoro/$1
  mkdir -p "$destinazione"
  if git -C "$sorgente" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$sorgente" ls-files -z --cached --others --exclude-standard |
      (cd "$sorgente" && xargs -0 tar -cf - --no-recursion) | tar -C "$destinazione" -xf -
  else
    tar -C "$sorgente" --exclude='./build*' -cf - . | tar -C "$destinazione" -xf -
  fi
  echo "$destinazione"
}

# A source file that does not compile.
compilatore=$(copia compilatore)
printf '\n#error rotto di proposito\n' >>"$compilatore/serial/archivio.cpp"
# A configuration that CMake refuses, right after project().
configurazione=$(copia configurazione)
sed -i '/^project(/a message(FATAL_ERROR "rotto di proposito")' "$configurazione/CMakeLists.txt"
# A Debian package missing, for a user who is not root.
pacchetto=$(copia pacchetto)
sed -i 's/^per_build=(/per_build=(\n  tavolux-pacchetto-di-prova/' "$pacchetto/scripts/setup"
# A package that only the tests need, missing.
pacchetto_test=$(copia pacchetto_test)
sed -i 's/^per_test=(/per_test=(\n  tavolux-pacchetto-dei-test/' "$pacchetto_test/scripts/setup"
chmod -R a+rX "$pacchetto" "$pacchetto_test"

# As a user other than root (nobody, when this runs as root).
senza_root() {
  if ((EUID == 0)); then
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- "$@"
  else
    "$@"
  fi
}

# name | tree | command | texts the output must hold (;) | a text it must not
# hold | the exit status when it must be 0 (else any but 0)
casi=(
  "CompilatoreBuild|$compilatore|scripts/build tavolux_serial|archivio.cpp;rotto di proposito;The build failed|"
  "ConfigurazioneBuild|$configurazione|scripts/build|rotto di proposito|Building"
  "ConfigurazioneStart|$configurazione|scripts/start|rotto di proposito|Emulated decoder"
  "ConfigurazioneTest|$configurazione|scripts/test|rotto di proposito|Running the tests"
  "ConfigurazioneCi|$configurazione|.ci/run|rotto di proposito|Running the tests"
  "SenzaRootSetup|$pacchetto|senza_root scripts/setup|apt-get install -y --no-install-recommends tavolux-pacchetto-di-prova|"
  "SenzaRootStart|$pacchetto|senza_root scripts/start|Installing them needs root|Configuring"
  # Run again on the tree whose configuring failed above: the notice again.
  "ConfigurazioneRipetuta|$configurazione|scripts/build|A first build compiles from scratch;rotto di proposito|Building"
  "SenzaRootSetupStart|$pacchetto_test|senza_root scripts/setup start||tavolux-pacchetto-dei-test|0"
  "SenzaRootSetupPackage|$pacchetto_test|senza_root scripts/setup package||tavolux-pacchetto-dei-test|0"
  "SenzaRootSetupTest|$pacchetto_test|senza_root scripts/setup test|apt-get install -y --no-install-recommends tavolux-pacchetto-dei-test|"
)

falliti=0
for caso in "${casi[@]}"; do
  IFS='|' read -r nome albero comando atteso vietato stato <<<"$caso"
  read -r -a parole <<<"$comando"
  if [[ ${parole[0]} == senza_root ]]; then
    parole=(senza_root "$albero/${parole[1]}" "${parole[@]:2}")
  else
    parole=("$albero/${parole[0]}" "${parole[@]:1}")
  fi
  uscita=$(cd "$albero" && TAVOLUX_BUILD="$albero/build" "${parole[@]}" </dev/null 2>&1)
  codice=$?
  esito=
  if [[ $stato == 0 ]]; then
    ((codice == 0)) || esito+="; exit status $codice"
  else
    ((codice != 0)) || esito+="; exit status 0"
  fi
  attesi=()
  [[ -z $atteso ]] || IFS=';' read -r -a attesi <<<"$atteso"
  for testo in "${attesi[@]}"; do
    grep -qF -- "$testo" <<<"$uscita" || esito+="; no \"$testo\" in the output"
  done
  if [[ -n "$vietato" ]] && grep -qF -- "$vietato" <<<"$uscita"; then
    esito+="; \"$vietato\" in the output"
  fi
  if [[ -z $esito ]]; then
    echo "ok: $nome (exit status $codice)"
  else
    falliti=$((falliti + 1))
    echo "FAILED: $nome${esito}; its output:" >&2
    sed 's/^/    /' <<<"$uscita" >&2
  fi
done
((falliti == 0))
