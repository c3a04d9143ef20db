#!/usr/bin/env bash
# The Debian package on a machine that never built it: a minimal Debian 12 (debootstrap minbase, with lilv-utils for
# the checks and nothing of the build), into which apt installs the package and the libraries it depends on from
# Debian's archive. There: lv2ls finds every edition and lv2info lists its presets, each standalone app opens its
# window and paints its face (under an Xvfb display; the app runs inside the chroot, on the chroot's libraries),
# zuzov-render de-esses a demo voice, each place that carries the version agrees with CMakeLists.txt, and
# `apt-get purge` leaves none of the package's files behind.
# Usage (as root): install-test.sh PACKAGE.deb TARBALL DEMO_VOICE.wav (the tarball must hold the package's files)
# The bare system is made once and kept as a tarball in $ZUZOV_CHROOT_CACHE (default /var/cache/velloran-zuzov),
# named after what it holds; every run unpacks a fresh copy of it, and apt's downloads are kept beside it. The
# screenshots and logs go to artifacts/package-*. It takes about 70 s the first time (half of it debootstrap) and
# 40 s after, most of it apt.
# Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
repo=$PWD
deb=$(realpath "$1")
tarball=$(realpath "$2")
voice=$(realpath "$3")
here=$repo/tests/package
shots=$repo/artifacts
mkdir -p "$shots"

passed=0
failed=0
ok() { echo "[ ok ] $*"; passed=$((passed + 1)); }
bad() { echo "[FAIL] $*"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

[ "$(id -u)" -eq 0 ] || { bad "the test must run as root (debootstrap, chroot, mounts)"; finish; }

# ---------------------------------------------------------------- the bare system, from the cache

suite=bookworm
mirror=http://deb.debian.org/debian
arch=$(dpkg --print-architecture)
extra=(lilv-utils)
recipe="$suite minbase $arch $mirror ${extra[*]} sources:$suite,$suite-updates,$suite-security v1"
key=$(sha256sum <<<"$recipe" | cut -c1-16)
cache=${ZUZOV_CHROOT_CACHE:-/var/cache/velloran-zuzov}
base=$cache/debian-$suite-minbase-$key.tar
mkdir -p "$cache"

mounted=()
mount_system() { # mount_system ROOT: what apt, the apps and WebKit need of /proc, /sys and /dev
  local r=$1
  mount -t proc proc "$r/proc" && mounted+=("$r/proc")
  mount -t sysfs sysfs "$r/sys" && mounted+=("$r/sys")
  mount --bind /dev "$r/dev" && mounted+=("$r/dev")
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$r/dev/pts" && mounted+=("$r/dev/pts")
  mount -t tmpfs -o mode=1777 shm "$r/dev/shm" && mounted+=("$r/dev/shm")
}
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
  done
  mounted=()
}
fresh=""
xvfb=""
scratch=()
# shellcheck disable=SC2317 # called by the exit trap
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
  unmount_all
  [ -z "$fresh" ] || rm -rf --one-file-system "$fresh"
  ((${#scratch[@]} == 0)) || rm -rf "${scratch[@]}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

in_root() { chroot "$fresh" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

if [ -f "$base" ]; then
  echo "bare system: $base (cached)"
else
  echo "bare system: making $base"
  started=$SECONDS
  fresh=$(mktemp -d /var/tmp/zuzov-base.XXXXXX)
  if ! debootstrap --variant=minbase "$suite" "$fresh" "$mirror" >"$shots/package-debootstrap.log" 2>&1; then
    tail -n 20 "$shots/package-debootstrap.log"
    bad "debootstrap --variant=minbase $suite"
    finish
  fi
  cat >"$fresh/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
EOF
  cp /etc/resolv.conf "$fresh/etc/resolv.conf"
  mount_system "$fresh"
  if ! { in_root apt-get update -qq && in_root apt-get install -y -qq --no-install-recommends "${extra[@]}" &&
    in_root apt-get clean; } >>"$shots/package-debootstrap.log" 2>&1; then
    tail -n 20 "$shots/package-debootstrap.log"
    bad "installing ${extra[*]} into the bare system"
    finish
  fi
  unmount_all
  tar --create --file "$base.part" --numeric-owner --xattrs -C "$fresh" . && mv "$base.part" "$base"
  rm -rf --one-file-system "$fresh"
  fresh=""
  echo "bare system made in $((SECONDS - started)) s"
fi

fresh=$(mktemp -d /var/tmp/zuzov-chroot.XXXXXX)
tar --extract --file "$base" --numeric-owner --xattrs -C "$fresh" || { bad "unpacking $base"; finish; }
cp /etc/resolv.conf "$fresh/etc/resolv.conf"
mount_system "$fresh"
# The dependencies' .deb files are kept between runs beside the bare system, so a warm run downloads only what
# changed in the archive.
mkdir -p "$cache/archives-$key/partial"
mount --bind "$cache/archives-$key" "$fresh/var/cache/apt/archives" && mounted+=("$fresh/var/cache/apt/archives")

# ---------------------------------------------------------------- what the package holds, read from the .deb

unpacked=$(mktemp -d)
scratch+=("$unpacked")
dpkg-deb -x "$deb" "$unpacked"
package=$(dpkg-deb -f "$deb" Package)
version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mapfile -t lv2_bundles < <(find "$unpacked/usr/lib/lv2" -mindepth 1 -maxdepth 1 -name '*.lv2' | sort)
mapfile -t vst3_bundles < <(find "$unpacked/usr/lib/vst3" -mindepth 1 -maxdepth 1 -name '*.vst3' | sort)
mapfile -t apps < <(find "$unpacked/usr/share/applications" -name '*.desktop' -printf '%f\n' | sed 's/\.desktop$//' | sort)
uri_of() { awk '/^\ta lv2:Plugin/ { gsub(/[<>\r]/, "", previous); print previous; exit } { previous = $0 }' "$1/manifest.ttl"; }
echo "package $package: ${#lv2_bundles[@]} LV2 bundles, ${#vst3_bundles[@]} VST3 bundles, apps: ${apps[*]}"

# Both editions, each as an LV2 bundle (by its URI), a VST3 bundle and an app (by the name hosts and menus show).
editions=(
  "Velloran Zuzov Lite|https://ryvane.audio/lv2/velloran-zuzov-lite"
  "Velloran Zuzov|https://ryvane.audio/lv2/velloran-zuzov"
)
uris=$(for b in "${lv2_bundles[@]}"; do uri_of "$b"; done)
names=$(for a in "${apps[@]}"; do sed -n 's/^Name=//p' "$unpacked/usr/share/applications/$a.desktop"; done)
for edition in "${editions[@]}"; do
  IFS='|' read -r name uri <<<"$edition"
  lacks=()
  grep -qxF "$uri" <<<"$uris" || lacks+=("an LV2 bundle of $uri")
  [ -d "$unpacked/usr/lib/vst3/$name.vst3" ] || lacks+=("/usr/lib/vst3/$name.vst3")
  grep -qxF "$name" <<<"$names" || lacks+=("an app named $name")
  if ((${#lacks[@]} == 0)); then ok "the package holds $name: LV2, VST3 and app"
  else bad "the package lacks ${lacks[*]}"; fi
done

# ---------------------------------------------------------------- Debian's own checks of a package

# A first upload to Debian itself closes its "intent to package" bug; a maker's own package has none to close.
if lint=$(lintian --fail-on error,warning --tag-display-limit 0 --suppress-tags initial-upload-closes-no-bugs \
  "$deb" 2>&1); then
  ok "lintian finds no error and no warning"
else
  bad "lintian: $(grep -E '^[EW]: ' <<<"$lint" | head -n 20)"
fi

# The tarball for other distributions: the same files, links and modes below one top folder.
listing() { sed -E 's/^([^ ]+) [^ ]+ +[0-9]+ [0-9-]+ [0-9:]+ /\1 /' | sed -E 's, \./, ,; s, [^/ ]+/usr, usr,' | sort; }
deb_files=$(dpkg-deb -c "$deb" | listing | grep ' usr')
tar_files=$(tar -tvf "$tarball" | listing | grep ' usr')
if [ "$deb_files" = "$tar_files" ]; then ok "the tarball holds the package's $(wc -l <<<"$deb_files") paths, with their modes"
else bad "the tarball and the package differ: $(diff <(echo "$deb_files") <(echo "$tar_files") | head -n 10)"; fi

# ---------------------------------------------------------------- nothing of the build is there beforehand

mapfile -t build_packages < <(tools/setup.sh --list app)
present=()
for p in "${build_packages[@]}" "$package"; do
  if in_root dpkg-query -W -f="\${Status}" "$p" 2>/dev/null | grep -q "install ok installed"; then present+=("$p"); fi
done
if ((${#present[@]} == 0)); then ok "none of the build's ${#build_packages[@]} packages is installed beforehand"
else bad "installed before the package: ${present[*]}"; fi

# Every file of the system, but the package manager's own state and caches, the logs, and the home and temporary
# folders the checks run in (what an app saves for its user is the user's, and stays, as Debian has it).
snapshot() {
  (cd "$fresh" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./root \
    -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/cache -o -path ./var/log -o -path ./run \) -prune \
    -o -print | sort)
}

# ---------------------------------------------------------------- apt installs it, with what it depends on

# The first install brings the dependencies from Debian's archive; purged again at once, it leaves them, so that the
# system's file list taken then is what the second install, the checks and the last purge must come back to (the
# dependencies' own maintainer scripts leave state of theirs behind, which is not the package's).
cp "$deb" "$fresh/tmp/"
# The cached system's package lists are as old as the cache; the archive's current ones name what can be fetched.
if ! in_root apt-get update -qq >"$shots/package-install.log" 2>&1; then
  tail -n 20 "$shots/package-install.log"
  bad "apt-get update in the fresh system"
  finish
fi
install_deb() { in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")"; }
started=$SECONDS
if install_deb >>"$shots/package-install.log" 2>&1; then
  ok "apt-get install ./$(basename "$deb") resolves its dependencies ($((SECONDS - started)) s)"
else
  tail -n 20 "$shots/package-install.log"
  bad "apt-get install ./$(basename "$deb")"
  finish
fi
in_root apt-get purge -y -qq "$package" >>"$shots/package-install.log" 2>&1 || { bad "the first purge"; finish; }
before=$(mktemp)
scratch+=("$before")
snapshot >"$before"
if install_deb >>"$shots/package-install.log" 2>&1; then
  ok "installed again over the dependencies it left"
else
  tail -n 20 "$shots/package-install.log"
  bad "the second apt-get install"
  finish
fi

# ---------------------------------------------------------------- the plug-ins as LV2 hosts see them

lv2ls_out=$(in_root lv2ls 2>&1)
for bundle in "${lv2_bundles[@]}"; do
  uri=$(uri_of "$bundle")
  name=$(basename "$bundle" .lv2)
  if grep -qxF "$uri" <<<"$lv2ls_out"; then ok "lv2ls finds $name ($uri)"
  else bad "lv2ls does not list $name's $uri; it printed: $lv2ls_out"; fi
  # The presets the bundle declares: the labels of the manifest's pset:Preset entries (one paragraph each).
  mapfile -t labels < <(tr -d '\r' <"$bundle/manifest.ttl" | awk -v RS= '/presets#Preset>|pset:Preset/' |
    sed -n 's/.*\(rdfs:\|rdf-schema#\)label>\{0,1\}[[:space:]]*"\([^"]*\)".*/\2/p' | sort -u)
  info=$(in_root lv2info "$uri" 2>&1)
  listed=$(sed -n '/^[[:space:]]*Presets:/,/^[[:space:]]*$/p' <<<"$info")
  missing=()
  for label in "${labels[@]}"; do
    if [ -z "$label" ]; then missing+=("(a preset with no name)")
    elif ! grep -qF "$label" <<<"$listed"; then missing+=("$label"); fi
  done
  if ((${#labels[@]} > 0 && ${#missing[@]} == 0)); then ok "lv2info lists $name's ${#labels[@]} presets"
  else bad "lv2info $uri: presets missing: ${missing[*]:-(the bundle declares none)}"; fi
done

# ---------------------------------------------------------------- each app opens and paints its face

display_fd=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_fd" 2>"$shots/package-xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$display_fd" ] && break; sleep 0.1; done
display=:$(head -n 1 "$display_fd")
rm -f "$display_fd"

# The colours in the lower four fifths of the window, below the framework's title bar and its notice: the editor's
# web view before its page paints is one flat colour, and the chassis alone, before the page's scripts have built
# the controls and painted the reed scene, some 500; both editions' whole faces show 12000 to 15000.
face_colours=4000
window_of() { DISPLAY=$display xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
colours_of() {
  DISPLAY=$display import -window "$1" "$2" 2>/dev/null &&
    convert "$2" -gravity south -crop 100%x80%+0+0 +repage -format '%k' info: 2>/dev/null
}

for app in "${apps[@]}"; do
  name=$(sed -n 's/^Name=//p' "$unpacked/usr/share/applications/$app.desktop")
  exec_line=$(sed -n 's/^Exec=//p' "$unpacked/usr/share/applications/$app.desktop")
  shot=$shots/package-$app.png
  setsid chroot "$fresh" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$display" \
    "$exec_line" >"$shots/package-$app.log" 2>&1 &
  pid=$!
  # The face is a web page that paints a few frames after the window maps: wait until the window shows the
  # panel's many colours (an empty window or the framework's plain background has a handful). The loop ends
  # on that, or fails loudly after two minutes, long past any start seen here.
  window="" colours=0
  for _ in $(seq 240); do
    kill -0 "$pid" 2>/dev/null || break
    [ -n "$window" ] || window=$(window_of "$name")
    if [ -n "$window" ]; then
      colours=$(colours_of "$window" "$shot") || colours=0
      [ "${colours:-0}" -gt "$face_colours" ] && break
    fi
    sleep 0.5
  done
  if [ -z "$window" ]; then bad "$app: no window named \"$name\" appeared (see artifacts/package-$app.log)"
  elif [ "${colours:-0}" -gt "$face_colours" ]; then ok "$app opens \"$name\" and paints its face ($colours colours, $shot)"
  else bad "$app's window stayed blank ($colours colours, $shot)"; fi
  kill -- -"$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done

# ---------------------------------------------------------------- zuzov-render de-esses a voice

cp "$voice" "$fresh/tmp/voice.wav"
if summary=$(in_root zuzov-render /tmp/voice.wav /tmp/voice-deessed.wav 2>&1) && [ -s "$fresh/tmp/voice-deessed.wav" ]; then
  depth=$(sed -n 's/.*deepest reduction \([0-9.]*\) dB.*/\1/p' <<<"$summary")
  if awk -v d="${depth:-0}" 'BEGIN { exit !(d >= 1) }'; then ok "zuzov-render de-esses the demo voice (deepest reduction $depth dB)"
  else bad "zuzov-render ran but reduced nothing: $summary"; fi
else
  bad "zuzov-render /tmp/voice.wav: $summary"
fi

# ---------------------------------------------------------------- one version everywhere

agree() { # agree WHAT VALUE
  if [ "$2" = "$version" ]; then ok "$1 is $version"; else bad "$1 is '$2', CMakeLists.txt says $version"; fi
}
# The package's Version is the release and its own revision: 0.2.0-1.
packaged=$(dpkg-deb -f "$deb" Version)
agree "the package's Version ($packaged) without its revision" "${packaged%-*}"
entry=$(zcat "$unpacked/usr/share/doc/$package/changelog.Debian.gz" | sed -n '1s/.*(\(.*\)).*/\1/p')
if [ "$entry" = "$packaged" ]; then ok "changelog.Debian's entry is $packaged"
else bad "changelog.Debian's entry is '$entry', the package's Version $packaged"; fi
agree "zuzov-render --version" "$(in_root zuzov-render --version | sed -n 's/^zuzov-render //p')"
for bundle in "${lv2_bundles[@]}"; do
  ttl=$(cat "$bundle"/*.ttl)
  agree "$(basename "$bundle")'s doap:revision" "$(sed -n 's/.*doap:revision "\([^"]*\)".*/\1/p' <<<"$ttl" | head -n 1)"
  agree "$(basename "$bundle")'s lv2:minorVersion.microVersion" "0.$(sed -n 's/.*lv2:minorVersion \([0-9]*\).*/\1/p' <<<"$ttl" | head -n 1).$(sed -n 's/.*lv2:microVersion \([0-9]*\).*/\1/p' <<<"$ttl" | head -n 1)"
done
[ "${version%%.*}" = 0 ] || bad "the LV2 check reads 0 as the major version; this release is $version"
for bundle in "${vst3_bundles[@]}"; do
  mapfile -t versions < <(python3 "$here/vst3-classes.py" "$bundle" | cut -f4 | sort -u)
  agree "$(basename "$bundle")'s class version" "${versions[*]}"
done
# The face's footer shows the version its pages were staged with; every binary that carries the pages holds it.
while IFS= read -r -d '' binary; do
  footer=$(grep -ao "var ZuzovVersion = '[^']*'" "$binary" | head -n 1 | sed "s/.*= '\(.*\)'/\1/")
  agree "the footer's version in ${binary#"$unpacked"}" "$footer"
done < <(find "$unpacked/usr/lib" -type f \( -name '*.so' -o -path '*/velloran-zuzov/*' ! -name ry-webview-helper \) -print0)

# ---------------------------------------------------------------- purge leaves nothing behind

mapfile -t owned < <(in_root dpkg-query -L "$package" | grep -vx '/\.' | sort)
if in_root apt-get purge -y -qq "$package" >"$shots/package-purge.log" 2>&1; then
  ok "apt-get purge $package"
else
  tail -n 20 "$shots/package-purge.log"
  bad "apt-get purge $package"
fi
left=()
for f in "${owned[@]}"; do
  if [ -e "$fresh$f" ] || [ -L "$fresh$f" ]; then grep -qxF ".$f" "$before" || left+=("$f"); fi
done
if ((${#left[@]} == 0)); then ok "none of the package's ${#owned[@]} paths is left after the purge"
else bad "left after the purge: ${left[*]}"; fi
mapfile -t new_files < <(snapshot | comm -13 "$before" -)
mapfile -t ours < <(grep -i 'zuzov\|velloran' "$before")
if ((${#new_files[@]} == 0 && ${#ours[@]} == 0)); then ok "the system's file list is as it was before the install"
else bad "left behind by the package: ${new_files[*]:0:20} ${ours[*]:0:20}"; fi

finish
