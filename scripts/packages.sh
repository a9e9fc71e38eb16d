# Sourced by the other scripts: the Debian packages that each task needs, and how to get them.

build_packages=(g++ cmake ninja-build pkg-config ccache libboost-dev googletest)
library_packages=(liblua5.1-0-dev libpcre3-dev libcurl4-openssl-dev libssl-dev zlib1g-dev)
test_packages=(openssl tar binutils)
format_packages=(clang-format git)
i386_packages=(g++-multilib qemu-user "${library_packages[@]/%/:i386}")
fuzz_packages=(clang libclang-rt-14-dev)

is_installed() {
  local name=${1%:*} architecture=${1#*:}
  [[ $1 == *:* ]] || architecture=$(dpkg --print-architecture)
  dpkg-query --show --showformat='${db:Status-Status} ${Architecture}\n' "$name" 2>/dev/null |
    grep -xE "installed ($architecture|all)" >/dev/null
}

# How long to wait for another program (an unattended upgrade, a second build) that holds the package
# manager's locks, in seconds.
package_lock_timeout=600

# update_package_lists [sudo]: apt-get update, which gives up at once when another program holds
# the lock of the package lists. It has no time-out for that lock, so it runs again while that is
# why it failed. (apt-get install waits for dpkg's lock by itself; dpkg --add-architecture takes
# none.)
update_package_lists() {
  local output waited
  for ((waited = 0; ; waited++)); do
    if output=$("$@" env LC_ALL=C apt-get update -qq 2>&1); then break; fi
    if [[ $output != *"Could not get lock"* ]] || ((waited >= package_lock_timeout)); then
      echo "$output" >&2
      return 1
    fi
    sleep 1
  done
  if [[ -n $output ]]; then echo "$output" >&2; fi
}

# Installs those of the given packages that are missing.
install_packages() {
  if ! command -v apt-get >/dev/null; then
    echo "This system has no apt. Install what Debian 12 calls: $*" >&2
    echo "Then build with: cmake --preset release && cmake --build --preset release" >&2
    exit 1
  fi

  local package missing=() as_root=()
  for package in "$@"; do is_installed "$package" || missing+=("$package"); done
  ((${#missing[@]} > 0)) || return 0

  echo "Installing: ${missing[*]}" >&2
  ((EUID == 0)) || as_root=(sudo)
  if [[ ${missing[*]} == *:i386* ]]; then "${as_root[@]}" dpkg --add-architecture i386; fi
  update_package_lists "${as_root[@]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -qq --no-install-recommends \
    -o DPkg::Lock::Timeout="$package_lock_timeout" "${missing[@]}" >&2
}

# build PRESET [TARGET...]: installs what every build needs, configures and builds.
build() {
  local preset=$1 strict=OFF
  shift
  install_packages "${build_packages[@]}" "${library_packages[@]}"
  if [[ -n ${CI:-} ]]; then strict=ON; fi
  cmake --preset "$preset" --log-level=WARNING -DCMAKE_COMPILE_WARNING_AS_ERROR=$strict >/dev/null
  cmake --build --preset "$preset" --target "${@:-all}" >&2
}
