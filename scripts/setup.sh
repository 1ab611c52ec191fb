# Sourced by test.sh and run.sh: installs the Debian packages the build needs when missing.
UZ_PACKAGES=(cmake ninja-build g++ pkg-config zlib1g-dev libssl-dev libxml2-dev
             libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qpdf poppler-utils
             libnss3-tools
             nlohmann-json3-dev desktop-file-utils dpkg-dev file
             parallel yamllint libdeflate-dev libzopfli-dev
             xvfb x11-utils)

uz_install_packages() {
    local missing=()
    local pkg
    for pkg in "${UZ_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
}
