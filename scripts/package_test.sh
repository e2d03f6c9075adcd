#!/usr/bin/env bash
# Builds the Debian package from this tree with Debian's own tools (dpkg-buildpackage, dh over
# CMake), checks it with lintian and the desktop-entry and AppStream validators, installs it
# with apt-get, runs the installed programs (the window edition on a private X server, the
# relaunch through Velmora's polkit action with a stand-in for pkexec), then purges it and
# checks that nothing of it is left. As root on Debian 12; installs what it needs when missing.
#   scripts/package_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

VELMORA_DEPS=package scripts/install_deps.sh

work=$(mktemp -d)
installed=false
# A failed run leaves neither its files nor the package behind.
clean_up() {
    stop_polkit
    if $installed; then
        apt-get purge -y velmora </dev/null >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap clean_up EXIT
# The unprivileged user of the relaunch check must reach the folders below.
chmod 755 "$work"

fail() {
    echo "package test: $*" >&2
    exit 1
}

# A system bus and polkitd of this script's own, with a rule for Velmora's actions only.
polkit_rule=/etc/polkit-1/rules.d/00-velmora-package-test.rules
bus_pid=""
polkit_pid=""
made_rules_folder=false
start_polkit() {
    if [[ ! -d /etc/polkit-1/rules.d ]]; then
        mkdir -p /etc/polkit-1/rules.d
        made_rules_folder=true
    fi
    cat >"$polkit_rule" <<'RULE'
polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.velmora.velmora.") == 0 && subject.user == "nobody") {
        return polkit.Result.YES;
    }
});
RULE
    chmod 644 "$polkit_rule"
    mkdir -p /run/dbus
    bus_pid=$(dbus-daemon --system --fork --print-pid)
    /usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
    polkit_pid=$!
    for _ in $(seq 100); do
        pkaction --action-id org.velmora.velmora.window >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "polkitd did not come up: $(cat "$work/polkitd.log")"
}
stop_polkit() {
    [[ -n "$bus_pid" ]] || return 0
    [[ -z "$polkit_pid" ]] || kill "$polkit_pid" 2>/dev/null || true
    kill "$bus_pid" 2>/dev/null || true
    polkit_pid=""
    bus_pid=""
    rm -f "$polkit_rule" /run/dbus/pid /run/dbus/system_bus_socket
    if $made_rules_folder; then
        rmdir /etc/polkit-1/rules.d
        made_rules_folder=false
    fi
}

echo "== package: build"
# A copy of the tree as git sees it, so that the package's build and its output (put beside
# the tree by dpkg-buildpackage) stay out of this checkout.
mkdir "$work/velmora"
git ls-files -z --cached --others --exclude-standard | tar -c --null -T - |
    tar -x -C "$work/velmora"
if ! (cd "$work/velmora" &&
    DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc) \
    >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    fail "dpkg-buildpackage failed (the last lines of its log are above)"
fi
version=$(dpkg-parsechangelog -l "$work/velmora/debian/changelog" -S Version)
changes=$work/velmora_${version}_$(dpkg --print-architecture).changes
deb=$work/velmora_${version}_$(dpkg --print-architecture).deb

echo "== package: lintian and the validators"
lintian_status=0
lintian -I -E --pedantic --fail-on error,warning,info,pedantic,experimental "$changes" \
    >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.txt" || true
((lintian_status == 0)) || fail "lintian found the tags above (status $lintian_status)"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work"/unpacked/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/unpacked/usr/share/metainfo/*.xml

echo "== package: install"
apt-get install -y "$deb" </dev/null >"$work/install.log" 2>&1 ||
    fail "apt-get install failed: $(tail -n 20 "$work/install.log")"
installed=true
dpkg -L velmora >"$work/installed_paths"
while read -r path; do
    [[ -d "$path" && ! -L "$path" ]] && echo "$path"
done <"$work/installed_paths" >"$work/installed_folders"

echo "== package: the installed programs"
[[ "$(command -v Velmora)" == /usr/bin/Velmora ]] || fail "Velmora is not /usr/bin/Velmora"
Velmora --help | grep -q '^用法：' || fail "Velmora --help printed no usage"
mkdir -p "$work/tunes/midi"
cp /usr/share/velmora/小星星.mid "$work/tunes/midi/"
(cd "$work/tunes" && Velmora --check) >"$work/check.txt" ||
    fail "Velmora --check failed: $(cat "$work/check.txt")"
grep -q '^文件：midi/小星星.mid$' "$work/check.txt" || fail "Velmora --check did not read the tune"

# The menu entries' script gives a new user ~/Velmora with the demo tune and starts the
# program there; with no input the console edition's first-run questions end it.
mkdir "$work/home"
HOME=$work/home /usr/libexec/velmora/start_from_menu console </dev/null >/dev/null 2>&1 || true
cmp -s /usr/share/velmora/小星星.mid "$work/home/Velmora/midi/小星星.mid" ||
    fail "the menu start made no ~/Velmora/midi with the demo tune"

# Started by an ordinary user, the installed program hands pkexec its own path (which picks
# Velmora's polkit action), the relaunch mark, its folder and its arguments; the copy, still
# without root here, says so.
mkdir "$work/stand-in"
cat >"$work/stand-in/pkexec" <<'STAND_IN'
#!/bin/sh
printf '%s\n' "$@" >"$(dirname "$0")/command"
exec "$@"
STAND_IN
chmod 755 "$work/stand-in/pkexec"
chmod 777 "$work/stand-in"
relaunch_status=0
(cd "$work/tunes" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env PATH="$work/stand-in:/usr/bin:/bin" Velmora --play midi/小星星.mid) \
    >/dev/null 2>"$work/relaunch_error" || relaunch_status=$?
printf '%s\n' /usr/bin/Velmora --velmora-elevated "$work/tunes" --play midi/小星星.mid \
    >"$work/expected_command"
cmp -s "$work/expected_command" "$work/stand-in/command" ||
    fail "the relaunch gave pkexec: $(cat "$work/stand-in/command" 2>/dev/null)"
[[ $relaunch_status == 1 ]] && grep -q '已以管理员身份重新启动，但仍没有管理员权限' "$work/relaunch_error" ||
    fail "the relaunched copy ended with $relaunch_status: $(cat "$work/relaunch_error")"

# The window edition on a private X server: its window comes up, then it is ended.
cp -r "$work/tunes" "$work/window"
echo '{}' >"$work/window/configure.json"
scripts/with_xvfb.sh bash -c '
    cd "$1"
    "/usr/bin/Velmora（窗口版）" >output.txt 2>&1 &
    program=$!
    if ! timeout 60 xdotool search --sync --name "^Velmora$" >/dev/null; then
        kill "$program" 2>/dev/null
        echo "package test: the installed window edition showed no window:" >&2
        cat output.txt >&2
        exit 1
    fi
    kill "$program"
    wait "$program" 2>/dev/null || true
' _ "$work/window"

# With the real pkexec and polkitd, where no system bus runs yet (a CI machine): a rule that lets
# the ordinary user through Velmora's two actions and no other shows that pkexec picks them for
# the installed programs and keeps the display; the copies run as root in the user's folder.
if [[ -e /run/dbus/system_bus_socket ]]; then
    echo "== package: a system bus runs here, so the relaunch through polkit is left out"
else
    echo "== package: the relaunch through Velmora's polkit actions"
    start_polkit
    scripts/with_xvfb.sh bash -c '
        cd "$1"
        as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups
            env PATH=/usr/bin:/bin DISPLAY="$DISPLAY")
        if ! "${as_nobody[@]}" Velmora --play midi/小星星.mid --from 0:13 \
            >polkit_console.txt 2>&1 </dev/null; then
            echo "package test: the console edition failed through its polkit action:" >&2
            cat polkit_console.txt >&2
            exit 1
        fi
        "${as_nobody[@]}" "Velmora（窗口版）" >polkit_window.txt 2>&1 </dev/null &
        pkexec_process=$!
        if ! window=$(timeout 60 xdotool search --sync --name "^Velmora$"); then
            kill "$pkexec_process" 2>/dev/null
            echo "package test: no window through the polkit action:" >&2
            cat polkit_window.txt >&2
            exit 1
        fi
        copy=$(xdotool getwindowpid "$window")
        owner=$(ps -o user= -p "$copy")
        kill "$copy"
        wait "$pkexec_process" 2>/dev/null || true
        [[ $owner == root ]] || { echo "package test: the window runs as $owner" >&2; exit 1; }
    ' _ "$work/window"
    stop_polkit
fi

echo "== package: purge"
apt-get purge -y velmora </dev/null >"$work/purge.log" 2>&1 ||
    fail "apt-get purge failed: $(tail -n 20 "$work/purge.log")"
installed=false
left=()
while read -r path; do
    [[ "$path" != /. ]] || continue
    [[ -e "$path" || -L "$path" ]] || continue
    # A folder that other packages share stays.
    if grep -qxF -- "$path" "$work/installed_folders" && dpkg-query -S "$path" >/dev/null 2>&1; then
        continue
    fi
    left+=("$path")
done <"$work/installed_paths"
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
echo "== package: built, clean, installed, ran and purged without a trace"
