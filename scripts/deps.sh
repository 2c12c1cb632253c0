#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, if any is missing (one apt-get update).
set -euo pipefail
pkgs=(
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-context-dev
  ocl-icd-opencl-dev ocl-icd-libopencl1 pocl-opencl-icd opencl-c-headers
  libeigen3-dev librsb-dev libgraphblas-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
