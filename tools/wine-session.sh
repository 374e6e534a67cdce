#!/bin/sh
# Starts and stops the Wine session the Windows tests run in:
#   tools/wine-session.sh start STATE   the ja_JP.UTF-8 locale and the Wine prefix
#                                       in STATE (made once), then a wineserver
#                                       that stays up between the test programs
#   tools/wine-session.sh stop STATE    ends that wineserver
# Without a persistent wineserver every test program would start and stop one.
set -eu
action=$1
state=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
WINEPREFIX="$state/prefix"
export WINEPREFIX

case "$action" in
start)
  if [ ! -d "$state/locale/ja_JP.UTF-8" ]; then
    mkdir -p "$state/locale"
    # localedef warns about characters of the charmap it cannot map; the
    # locale it writes is complete for what Wine asks of it.
    localedef -i ja_JP -f UTF-8 "$state/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    if [ ! -f "$state/locale/ja_JP.UTF-8/LC_CTYPE" ]; then
      echo "error: cannot generate the ja_JP.UTF-8 locale (Debian package 'locales')" >&2
      exit 1
    fi
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX (once)"
    sh "$here/wine-run.sh" "$state" wineboot --init >/dev/null 2>&1
    # Until the prefix is saved and wineboot's own wineserver has gone.
    /usr/lib/wine/wineserver --wait
  fi
  # A drive of the tests' own (K:), whose root they may fill and empty: the
  # paths below a drive root are the ones with the doubled backslash.
  mkdir -p "$state/drive-k"
  ln -sfn "$state/drive-k" "$WINEPREFIX/dosdevices/k:"
  # One left running (a session not stopped) would refuse a second.
  /usr/lib/wine/wineserver --kill 2>/dev/null || true
  /usr/lib/wine/wineserver --persistent
  # Wine's own services (services.exe, winedevice.exe, ...) start with the
  # first program and live as long as the wineserver. Started by a test, they
  # would hold its output pipe open and ctest would wait for it forever: they
  # are started here, with nothing open but /dev/null.
  sh "$here/wine-run.sh" "$state" cmd /c exit </dev/null >/dev/null 2>&1
  ;;
stop)
  /usr/lib/wine/wineserver --kill 2>/dev/null || true
  ;;
*)
  echo "usage: $0 start|stop STATE" >&2
  exit 2
  ;;
esac
