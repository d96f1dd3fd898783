#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in service with the demo school on
# loopback and opens the client against it. Without a display, runs under a virtual one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

state_dir="${KORVANE_DEMO_DIR:-$build_dir/demo}"
mkdir -p "$state_dir"
port="${KORVANE_DEMO_PORT:-8765}"
service="$build_dir/service/korvane-service"
client="$build_dir/src/host/korvane"

service_pid=""
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -x "$service" ]; then
  "$service" --port "$port" --data "$state_dir/service.db" &
  service_pid=$!
  for _ in $(seq 1 50); do
    (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break
    sleep 0.2
  done
fi

args=(--data-dir "$state_dir/client" --api-base "http://127.0.0.1:$port/api/v1" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Pas d'écran détecté : lancement sous un affichage virtuel (xvfb-run)."
  xvfb-run -a -s "-screen 0 1440x900x24" "$client" "${args[@]}"
else
  "$client" "${args[@]}"
fi
