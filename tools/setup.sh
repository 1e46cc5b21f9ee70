#!/bin/sh
# Installs the Debian packages the build and the tests need. As root it
# installs what is missing; otherwise it prints the apt-get line to run.
set -e
PACKAGES="build-essential cmake pkg-config libexpat1-dev libgtest-dev libgmock-dev libpng-dev nlohmann-json3-dev python3 sqlite3 tmux"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y -qq $missing
else
    echo "Missing packages:$missing"
    echo "Run: sudo apt-get install$missing"
    exit 1
fi
