# Sourced by the tests that play in a real window (bash).
#
# start_xvfb WORK [WxH] starts a private Xvfb of WxH (default 1024x768), with
# no window manager and no TCP, and exports DISPLAY; its process goes into the
# array xvfbs, which stop_xvfbs ends. The display is the first free one, or,
# when E2E_DISPLAY is set (":99" or "99"), that one: a display started before
# on it is stopped first. False when Xvfb did not start (the number is taken,
# say), with a line on stderr.
xvfbs=()

stop_xvfbs() {
    local pid
    for pid in "${xvfbs[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    xvfbs=()
}

start_xvfb() {
    local work=$1 size=${2:-1024x768} number= asked=()
    if [[ -n ${E2E_DISPLAY:-} ]]; then
        number=${E2E_DISPLAY#:}
        if ! [[ $number =~ ^[0-9]+$ ]]; then
            echo "E2E_DISPLAY='$E2E_DISPLAY' is not a display number" >&2
            return 1
        fi
        stop_xvfbs
        asked=(":$number")
    fi
    rm -f "$work/display"
    mkfifo "$work/display"
    # Xvfb writes the display's number on fd 3 once it takes connections.
    # -noreset: a server resets itself when its last client goes, and a game
    # started while it does so cannot open the display.
    Xvfb "${asked[@]}" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" \
        >/dev/null 2>&1 &
    xvfbs+=($!)
    if ! read -r -t 20 number <"$work/display"; then
        echo "Xvfb did not start${E2E_DISPLAY:+ on display $E2E_DISPLAY (is it taken?)}" >&2
        return 1
    fi
    export DISPLAY=:$number
}
