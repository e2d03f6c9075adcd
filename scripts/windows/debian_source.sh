# Sourced by the scripts that build a library for Windows from a Debian source package: finds
# the newest version of the package and its build in the cache, or downloads and unpacks its
# source. The machine's own apt sources are left untouched: the package is reached through a
# private apt configuration whose only sources are the machine's Debian suites as deb-src.
# Messages begin with the name of the script that sources this file.

# run_logged <step> <log> <command>...
# Runs a command with its output in a log; when the command fails, shows the log's end and
# where the log is, and ends the script.
run_logged() {
    local step=$1 log=$2
    shift 2
    "$@" >"$log" 2>&1 || {
        tail -n 40 "$log" >&2
        echo "${0##*/}: $step failed, log in $log" >&2
        exit 1
    }
}

# debian_source_find <package> <cache> <name> <label> <key> <marker>
# Sets `version`, the newest version of source package <package>, and `prefix`, the folder
# <cache>/<name>-<version>-win64-<key> that its build goes to; <label> names the build in
# messages. When that folder holds the file
# <marker> (a path inside it), or when the archive cannot be reached and the build of an earlier
# version with the same key is cached, prints that folder and ends the script: nothing to build.
debian_source_find() {
    local package=$1 cache=$2 name=$3 label=$4 key=$5 marker=$6
    local apt_dir="$cache/apt-$package"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial"
    local system_sources=/etc/apt/sources.list.d/debian.sources
    if [[ -f "$system_sources" ]]; then
        sed 's/^Types: deb$/Types: deb-src/' "$system_sources" \
            >"$apt_dir/sources.list.d/debian-src.sources"
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/debian-src.list"
    fi
    debian_apt_options=(
        -o "Dir::Etc::SourceList=/dev/null"
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists"
    )
    if ! apt-get "${debian_apt_options[@]}" update -qq; then
        local cached
        cached=$(ls -d "$cache/$name"-*-win64-"$key" 2>/dev/null | sort -V | tail -n 1)
        if [[ -n "$cached" && -f "$cached/$marker" ]]; then
            echo "Debian's archive cannot be reached; $label for Windows from the cache: $cached" >&2
            echo "$cached"
            exit 0
        fi
        echo "${0##*/}: Debian's archive cannot be reached and no $label for Windows is cached" >&2
        exit 1
    fi
    version=$(apt-cache "${debian_apt_options[@]}" showsrc "$package" |
        sed -n 's/^Version: //p' | sort -V | tail -n 1)
    if [[ -z "$version" ]]; then
        echo "${0##*/}: apt offers no source package $package" >&2
        exit 1
    fi
    prefix="$cache/$name-${version}-win64-${key}"
    if [[ -f "$prefix/$marker" ]]; then
        echo "$label for Windows is cached: $prefix" >&2
        echo "$prefix"
        exit 0
    fi
}

# debian_source_fetch <package> <version> <folder> <unpacked>
# Downloads source package <package> at <version> into <folder> and unpacks it into
# <folder>/<unpacked>, with the logs in <folder>. Call after debian_source_find.
debian_source_fetch() {
    local package=$1 version=$2 folder=$3 unpacked=$4
    # apt checks the downloaded files against the archive's signed index; dpkg-source then only
    # lacks the uploader's key for the .dsc's own signature, which it says in a warning.
    (
        cd "$folder"
        run_logged "apt-get source" "$folder/download.log" \
            apt-get "${debian_apt_options[@]}" source --download-only "$package=$version"
        run_logged dpkg-source "$folder/unpack.log" dpkg-source -x ./*.dsc "$unpacked"
    )
}
