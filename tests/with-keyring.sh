# Runs a command inside a throwaway, unlocked Secret Service.
# Usage: dbus-run-session -- sh with-keyring.sh ./test_binary
set -eu
HOME="$(mktemp -d)"; export HOME XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf '%s' 'throwaway-test-password' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The daemon claims its bus name after it has answered; a test that asked before
# that would have the bus start a second daemon, outside this home and locked.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -ge 200 ]; then echo "with-keyring.sh: the secret service did not start" >&2; exit 1; fi
    sleep 0.05
done
status=0; "$@" || status=$?; rm -rf "$HOME"; exit $status
