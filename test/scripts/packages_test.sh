#!/usr/bin/env bash
# install_packages waits while another program holds the lock of the package lists or of dpkg.
# The apt-get that it runs is the real one, over package lists and a package database of the test's
# own: nothing is installed, and the machine's own locks stay free.
set -euo pipefail
cd "$(dirname "$0")/../.."
real_apt_get=$(command -v apt-get) || exit 77
command -v perl >/dev/null || exit 77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{bin,apt/lists/partial,cache/archives/partial,dpkg/updates,sources,preferences}
touch "$work/sources.list"
# Installed in the test's database and not in the machine's, so install_packages calls apt-get,
# which then has nothing to do.
cat >"$work/dpkg/status" <<EOF
Package: vorncore-lock-probe
Status: install ok installed
Priority: optional
Section: misc
Installed-Size: 1
Maintainer: nobody <nobody@example.org>
Architecture: all
Version: 1.0
Description: stands for a package that a script installs
EOF
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
exec "$real_apt_get" -o Dir::State="$work/apt" -o Dir::State::status="$work/dpkg/status" \
  -o Dir::Cache="$work/cache" -o Dir::Etc::SourceList="$work/sources.list" \
  -o Dir::Etc::SourceParts="$work/sources" -o Dir::Etc::PreferencesParts="$work/preferences" "\$@"
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work"/bin/*

# hold_lock FILE: takes the lock as apt and dpkg do (fcntl), and holds it for two seconds more.
hold_lock() {
  local ready
  exec {ready}< <(perl -MFcntl -e '
    open(my $file, ">>", $ARGV[0]) or die "$ARGV[0]: $!";
    fcntl($file, F_SETLKW, pack("ss", F_WRLCK, SEEK_SET) . "\0" x 64) or die "lock: $!";
    $| = 1;
    print "held\n";
    sleep 2;' "$1")
  read -r -u "$ready"
}

for lock in apt/lists/lock dpkg/lock-frontend; do
  hold_lock "$work/$lock"
  # A shell of its own, with errors fatal as in the scripts.
  if ! PATH="$work/bin:$PATH" bash -euo pipefail -c \
    'source scripts/packages.sh && install_packages vorncore-lock-probe' 2>"$work/log"; then
    echo "install_packages gave up while $lock was held:" >&2
    cat "$work/log" >&2
    exit 1
  fi
done
