# Runs a command inside a throwaway, unlocked Secret Service.
# Usage: dbus-run-session -- sh with-keyring.sh ./test_binary
set -eu
HOME="$(mktemp -d)"; export HOME XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf '%s' 'throwaway-test-password' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
status=0; "$@" || status=$?; rm -rf "$HOME"; exit $status
