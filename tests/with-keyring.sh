# Runs a command inside a throwaway Secret Service, unlocked.
# Usage: dbus-run-session -- sh with-keyring.sh [--no-collection | --locked] ./test_binary
#   --no-collection: the service runs but holds no keyring (none was ever made);
#   --locked: its keyring is locked, and no prompt can unlock it.
set -eu
state=unlocked
case "${1:-}" in
    --no-collection) state=none; shift ;;
    --locked) state=locked; shift ;;
esac
HOME="$(mktemp -d)"; export HOME XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
if [ "$state" = none ]; then
    eval "$(gnome-keyring-daemon --start --components=secrets)"
else
    eval "$(printf '%s' 'throwaway-test-password' | gnome-keyring-daemon --unlock --components=secrets)"
fi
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
if [ "$state" = locked ]; then
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
fi
status=0; "$@" || status=$?; rm -rf "$HOME"; exit $status
