#!/usr/bin/env bash
# Installs the Debian packages quor needs, only those that are missing.
#   scripts/deps.sh          what building and running needs
#   scripts/deps.sh --package  also what building the Debian package needs
#   scripts/deps.sh --test   also what the tests need (packaging included)
#   scripts/deps.sh --bench  also the peers the benchmarks are measured against
# As root it runs apt-get; otherwise it prints the exact command and fails.
set -euo pipefail

pkgs=(g++ cmake ninja-build pkg-config git
      libgit2-dev libkf5syntaxhighlighting-dev qtbase5-dev libutf8proc-dev libpcre2-dev)
if [[ "${1:-}" == "--test" || "${1:-}" == "--bench" ]]; then
  # time: peak-memory figures of the benchmarks; clang + its runtime: the libFuzzer target.
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev time clang libclang-rt-14-dev)
  # The install tests: cpack's Debian package (dpkg-shlibdeps from dpkg-dev, file), the
  # manual page rendered by groff (groff-base) and read with man -l (man-db).
  pkgs+=(dpkg-dev file groff-base man-db)
  # The lint stage: the layout checked by clang-format, faults by clang-tidy.
  pkgs+=(clang-format clang-tidy)
  # A compiler cache: stages and later runs compile each unchanged source once.
  pkgs+=(ccache)
fi
if [[ "${1:-}" == "--package" ]]; then
  pkgs+=(dpkg-dev file)
fi
if [[ "${1:-}" == "--bench" ]]; then
  pkgs+=(ripgrep fzf tmux)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -ne 0 ]]; then
  echo "quor needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  sudo ${cmd[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${cmd[@]}"; then
  # A fresh machine may not have package lists yet.
  apt-get update
  "${cmd[@]}"
fi
