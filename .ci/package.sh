#!/usr/bin/env bash
# The Debian package, as CI checks it (as root, on a machine it may change):
# the README's package command as written, in a clean tree (the files of
# HEAD); the source package built again in another directory, which must
# give the same bytes; lintian --pedantic on that build's .changes; the
# autopkgtest against the installed package; then what removing and purging
# it leave behind: nothing of morvik once purged.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export DEBIAN_FRONTEND=noninteractive

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version%-*}
architecture=$(dpkg --print-architecture)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
built() { # directory log
    tail -40 "$2"
    echo "the package build in $1 failed" >&2
    exit 1
}

# The README's command, in a directory of its own: its packages go beside
# the tree.
package_command=$(grep -m1 -E '^apt-get .*dpkg-buildpackage ' README.md)
echo "$package_command"
mkdir -p "$scratch/readme/morvik"
git archive HEAD | tar -x -C "$scratch/readme/morvik"
(cd "$scratch/readme/morvik" && eval "$package_command") >"$scratch/readme.log" 2>&1 ||
    built "$scratch/readme" "$scratch/readme.log"

# The source package from an upstream tarball without debian/, elsewhere.
source_dir=$scratch/source/morvik-$upstream
mkdir -p "$source_dir"
git archive --prefix="morvik-$upstream/" HEAD ':!debian' | gzip -n >"$scratch/source/morvik_$upstream.orig.tar.gz"
tar -xzf "$scratch/source/morvik_$upstream.orig.tar.gz" -C "$scratch/source"
git archive HEAD debian | tar -x -C "$source_dir"
(cd "$source_dir" && dpkg-buildpackage -us -uc) >"$scratch/source.log" 2>&1 ||
    built "$scratch/source" "$scratch/source.log"

# Reproducible: the two builds, in other directories, give the same bytes.
for package in morvik morvik-dbgsym; do
    deb=${package}_${version}_$architecture.deb
    cmp "$scratch/readme/$deb" "$scratch/source/$deb" ||
        { echo "$deb differs between two builds" >&2; exit 1; }
done
echo "two builds gave the same bytes: $(cd "$scratch/source" && sha256sum ./*.deb | tr '\n' ' ')"

changes=$scratch/source/morvik_${version}_$architecture.changes
lintian --pedantic --fail-on error,warning,pedantic --display-info "$changes" 2>&1 |
    { grep -v '^running with root privileges' || true; }

package=$scratch/source/morvik_${version}_$architecture.deb
contents=$(dpkg-deb -c "$package")
for file in usr/bin/morvik usr/bin/morvik-send usr/share/man/man1/morvik.1.gz \
        usr/share/man/man1/morvik-send.1.gz usr/share/doc/morvik/README.md.gz \
        usr/share/doc/morvik/TNC.DOC.gz usr/share/doc/morvik/copyright \
        usr/share/doc/morvik/changelog.Debian.gz usr/share/bash-completion/completions/morvik \
        usr/share/bash-completion/completions/morvik-send lib/systemd/system/morvik-send.service \
        lib/systemd/system/morvik-send.timer usr/libexec/morvik/retry-note etc/default/morvik; do
    grep -q " \./$file\$" <<<"$contents" || { echo "$package lacks $file" >&2; exit 1; }
done
# The user's README, not the developers'.
if grep -q " \./usr/share/doc/morvik/HACKING" <<<"$contents"; then
    echo "$package holds HACKING.md" >&2
    exit 1
fi
dpkg-deb -f "$package" Depends | grep -q 'libstdc++6' || { echo "$package depends on no libstdc++6" >&2; exit 1; }
[[ $(dpkg-deb --ctrl-tarfile "$package" | tar -xO ./conffiles) == /etc/default/morvik ]]
# Removing stops both units.
dpkg-deb --ctrl-tarfile "$package" | tar -xO ./prerm |
    grep -q "deb-systemd-invoke stop 'morvik-send.service' 'morvik-send.timer'"

# Installed by the README's command.
hash -r
[[ $(command -v morvik) == /usr/bin/morvik ]]
[[ $(dpkg-query -W -f '${Version}' morvik) == "$version" ]]
# Installed disabled: the timer is the administrator's to enable.
[[ $(systemctl is-enabled morvik-send.timer || true) == disabled ]]
systemd-analyze verify /lib/systemd/system/morvik-send.service /lib/systemd/system/morvik-send.timer 2>&1 |
    { ! grep .; }
/usr/bin/morvik --help | tail -1 | grep -q -F "Report problems to: $(dpkg-deb -f "$package" Maintainer)"
autopkgtest --quiet -B "$source_dir" -- null

# Switching from a /usr/local install keeps its device setting.
if [[ -f $top/morvik.default ]]; then
    keep_command=$(grep -o -m1 'cp morvik.default /etc/default/morvik' README.md)
    echo "$keep_command"
    eval "$keep_command"
    cmp "$top/morvik.default" /etc/default/morvik
    rm "$top/morvik.default"
fi

# What a station leaves after a while: the timer enabled and run, the
# settings in /etc/morvik and the service's state directory.
systemctl enable morvik-send.timer 2>/dev/null
mkdir -p /etc/morvik /var/lib/private/morvik /var/lib/systemd/timers
printf '2\r\n9600\r\nN\r\n8\r\n1\r\n' >/etc/morvik/TNC.INI
touch /var/lib/private/morvik/MORVIK.BAT /var/lib/systemd/timers/stamp-morvik-send.timer
ln -sfn private/morvik /var/lib/morvik

left() { # what of morvik is on the machine, outside this tree
    find /etc /lib /usr /var \( -path /var/cache -o -path /var/log -o -path "$top" \) -prune \
        -o -name '*morvik*' -print | sort
}
remove_command=$(grep -o -m1 "apt-get remove -y morvik" README.md)
echo "$remove_command"
eval "$remove_command" >/dev/null
[[ ! -e /usr/bin/morvik && ! -e /lib/systemd/system/morvik-send.timer ]]
# Removed, the administrator's files stay: the defaults file and the settings.
[[ -f /etc/default/morvik && -f /etc/morvik/TNC.INI ]]
purge_command=$(grep -o -m1 "apt-get purge -y morvik" README.md)
echo "$purge_command"
eval "$purge_command" >/dev/null
remains=$(left)
if [[ -n $remains ]]; then
    printf 'purged, morvik left behind:\n%s\n' "$remains" >&2
    exit 1
fi
echo "purged: nothing of morvik is left"
