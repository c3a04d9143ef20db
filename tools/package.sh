#!/usr/bin/env bash
# Builds every edition in release mode (in build-package/) and makes the Debian package users install, and a plain
# tarball of the same files for other distributions:
#   /usr/lib/lv2, /usr/lib/vst3        each plug-in's bundles, where hosts look system-wide
#   /usr/share/vst3/presets/VENDOR/PLUG-IN   the VST3 factory presets (the system-wide preset place on Linux)
#   /usr/bin                           each standalone app (a link into /usr/lib/velloran-zuzov, where its web view
#                                      helper lies beside it) and zuzov-render
#   /usr/share/applications, /usr/share/icons/hicolor   a desktop entry and an icon for each app
#   /usr/share/man/man1                the apps' pages, and zuzov-render's made from its own --help
#   /usr/share/doc/velloran-zuzov      copyright (machine-readable) and changelog.Debian.gz
# Every plug-in the build defines is taken: whatever lies in its artefacts folder. The version is the project's
# (project() in CMakeLists.txt); the dependencies are what dpkg-shlibdeps finds the binaries link.
# Prints the paths of the .deb and the tarball last. apt's output goes to build-package/setup.log, the build's to
# build-package/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
dir=build-package
package=velloran-zuzov
mkdir -p "$dir"

log=$dir/build.log
SETUP_LOG=$dir/setup.log tools/setup.sh package
echo "Building every edition in $dir/ (release)" >&2
if ! tools/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DZUZOV_TESTS=OFF -DZUZOV_BENCH=OFF >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "The build failed; its whole output is in $log" >&2
  exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "no project version in $dir/CMakeCache.txt" >&2; exit 1; }
# The package's own revision of a release: it counts packagings of the same sources, and goes back to 1 with each
# new version.
revision=1
arch=$(dpkg --print-architecture)
machine=$(uname -m)
# Time stamps from the last commit, so that the same sources give the same package.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

work=$dir/package
root=$work/root
rm -rf "$work"
mkdir -p "$root/DEBIAN"
usr=$root/usr
libexec=$usr/lib/$package
doc=$usr/share/doc/$package
mkdir -p "$usr/bin" "$usr/lib/lv2" "$usr/lib/vst3" "$usr/share/vst3/presets" "$usr/share/applications" \
  "$usr/share/icons/hicolor/scalable/apps" "$usr/share/man/man1" "$libexec" "$doc"

# An app's command: its product name in lower case, words joined by hyphens ("Velloran Zuzov Lite" is
# velloran-zuzov-lite); its icon in packaging/icons has the same name.
slug() { tr '[:upper:] ' '[:lower:]-' <<<"$1"; }

shopt -s nullglob
apps=()
for artefacts in "$dir"/*_artefacts/Release; do
  for bundle in "$artefacts"/LV2/*.lv2; do cp -a "$bundle" "$usr/lib/lv2/"; done
  for bundle in "$artefacts"/VST3/*.vst3; do cp -a "$bundle" "$usr/lib/vst3/"; done
  for program in "$artefacts"/Standalone/*; do
    if [ ! -f "$program" ] || [ ! -x "$program" ]; then continue; fi
    name=$(basename "$program")
    if [ "$name" = ry-webview-helper ]; then
      cp "$program" "$libexec/$name" # the same program for every app: one copy
    else
      apps+=("$name")
      cp "$program" "$libexec/$(slug "$name")"
      ln -s "../lib/$package/$(slug "$name")" "$usr/bin/$(slug "$name")"
    fi
  done
done
shopt -u nullglob
((${#apps[@]})) || { echo "no standalone app in $dir/*_artefacts" >&2; exit 1; }
[ -d "$dir/vst3-presets" ] && cp -a "$dir/vst3-presets/." "$usr/share/vst3/presets/"
cp "$dir/tools/render/zuzov-render" "$usr/bin/"

for name in "${apps[@]}"; do
  command=$(slug "$name")
  icon=packaging/icons/$command.svg
  [ -f "$icon" ] || { echo "no icon for $name: $icon is missing" >&2; exit 1; }
  cp "$icon" "$usr/share/icons/hicolor/scalable/apps/"
  cat >"$usr/share/applications/$command.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=$name
GenericName=De-esser
Comment=Turns down the hiss of s, sh and t sounds in a voice
Exec=$command
Icon=$command
Terminal=false
Categories=AudioVideo;Audio;
Keywords=de-esser;sibilance;voice;vocal;
EOF
  cat >"$usr/share/man/man1/$command.1" <<EOF
.TH "${command^^}" 1 "$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)" "$name $version" "User Commands"
.SH NAME
$command \- $name, the de-esser as a desktop app
.SH SYNOPSIS
.B $command
.SH DESCRIPTION
Opens $name in a window of its own, with its audio and MIDI settings in the window's Options menu.
It finds the hiss of s, sh and t sounds in a voice and turns only that down.
The same plug-in is installed for hosts in /usr/lib/vst3 and /usr/lib/lv2.
.SH SEE ALSO
.BR zuzov-render (1)
EOF
done

# zuzov-render's page, from its own --help and --version.
help2man --no-info --no-discard-stderr --section=1 --name="de-ess audio files offline" \
  --output="$usr/share/man/man1/zuzov-render.1" "$usr/bin/zuzov-render"
gzip -9n "$usr"/share/man/man1/*.1

# The licence and copyright, with the fonts' licence text as their packages carry it.
{
  cat packaging/copyright
  sed -n '/^SIL OPEN FONT LICENSE/,$p' node_modules/@fontsource/italiana/LICENSE | sed -e 's/^[[:space:]]*$/./' -e 's/^/ /'
} >"$doc/copyright"
{
  echo "$package ($version-$revision) stable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- Ryvane <packages@ryvane.audio>  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.Debian.gz"

# Binaries stripped as Debian's own tools strip them; files 644, programs 755, folders 755.
mapfile -t elves < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print | sort)
for f in "${elves[@]}"; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f"
done
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
for f in "${elves[@]}"; do
  case $f in *.so) ;; *) chmod 755 "$f" ;; esac
done

# The dependencies: the packages holding the shared libraries the binaries link, as dpkg-shlibdeps finds them. It
# reads debian/control, so it runs in a small source tree of its own.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O -e "${elves[@]/#/$repo/}" 2>"$repo/$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { cat "$work/shlibdeps.log" >&2; echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

installed=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: $package
Version: $version-$revision
Architecture: $arch
Maintainer: Ryvane <packages@ryvane.audio>
Installed-Size: $installed
Depends: $depends
Section: sound
Priority: optional
Homepage: https://ryvane.audio
Description: de-esser plug-in (VST3, LV2), desktop app and offline renderer
 Velloran Zuzov finds the hiss of s, sh and t sounds in a voice and turns only
 that down. This package holds both editions, Velloran Zuzov and Velloran
 Zuzov Lite, each as a VST3 and an LV2 plug-in with factory presets and as a
 standalone desktop app, and zuzov-render, which de-esses audio files offline
 exactly as the plug-in plays in a host.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$dir/${package}_$version-${revision}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

# The tarball: the same files below one top folder, owned by root, in a stable order.
tarball=$dir/$package-$version-$machine-linux.tar.xz
tar --create --xz --file "$tarball" --sort=name --owner=0 --group=0 --numeric-owner \
  --mtime="@$SOURCE_DATE_EPOCH" --transform="s,^usr,$package-$version/usr," -C "$root" usr

echo "$deb"
echo "$tarball"
