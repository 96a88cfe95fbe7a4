#!/usr/bin/env bash
# The hall's API, kill and two-server tests against a real PostgreSQL: a
# throwaway cluster that each test run makes with initdb in a folder of its
# own and starts on a socket there (as nobody when run as root). Without
# the server installed those tests skip; here they must run.
set -euo pipefail
cd "$(dirname "$0")/../.."
./setup.sh install postgres
build=${ZORVANE_BUILD:-build/test} # the folder ./setup.sh test builds
ZORVANE_HALL_POSTGRES=required ctest --test-dir "$build" -L postgres --output-on-failure -j2 \
    --timeout 300 --no-tests=error
