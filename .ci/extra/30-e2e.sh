#!/usr/bin/env bash
# The README's test command and the sanitizer pass already ran the real
# window under Xvfb (label e2e) and the autopilot's short soak (label soak);
# this step makes sure they were not left out for want of X11 or a tool, so
# CI cannot go green without playing the real program.
set -euo pipefail
for build in build/test build/sanitize; do
    for label in e2e soak; do
        count=$(ctest --test-dir "$build" -N -L "$label" | sed -n 's/^Total Tests: //p')
        if [[ ${count:-0} -lt 1 ]]; then
            echo "30-e2e: no '$label' test in $build (is libx11-dev installed?)" >&2
            exit 1
        fi
        echo "30-e2e: $build has $count '$label' test(s)"
    done
done
