#!/usr/bin/env bash
# Sweep of the program's settings saves on real file systems, for two builds side by side.
#   bench/sweep_saves.sh BEFORE_PROGRAM AFTER_PROGRAM [USER]
# Runs as root (it mounts small ext2 and tmpfs file systems on loop devices, gives files and
# links to other users and sets ACLs and "security" attributes) and needs setfacl/getfacl and
# setfattr/getfattr (Debian's acl and attr packages). USER is an ordinary user the cases "user"
# run as (default vt73; created beforehand, e.g. useradd -M vt73).
#
# Each case prepares a user settings file (u=, the machine file elsewhere), starts the program
# on Qt's offscreen platform, sends SIGTERM once it runs (its close saves the settings) and
# looks at the file afterwards. One line per case: what each build left, as
#   exit <status>[ said]  - the exit status, "said" when stderr names the failed save
#   contents: new | old | torn (<bytes>) | none - the whole settings written, the old contents
#     whole (with at most the window positions that the close saves first), a part of the
#     new contents in their place, no file by that name
#   owner and mode kept (or how they changed), links <n> (when the file had several), ACL
#     kept/lost/added, attr kept/lost (an extended attribute of the "user" or "security" kind)
#   next run: after the full disk got room again, what the next start and close left.
# Cases whose tool or file system is missing say "skipped".
set -u
before=$1
after=$2
user=${3:-vt73}
[ "$(id -u)" = 0 ] || { echo "sweep_saves: run as root" >&2; exit 2; }
id "$user" >/dev/null 2>&1 || { echo "sweep_saves: no user $user" >&2; exit 2; }
work=$(mktemp -d /tmp/vt-sweep-XXXXXX)
chmod 755 "$work"
mounts=()  # those of the case running (each case runs in a subshell of its own)
unmount_all() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  mounts=()
}
cleanup() {
  # Whatever a case left mounted below the work directory.
  findmnt -rn -o TARGET | grep "^$work/" | sort -r | while read -r m; do umount "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

# The old contents: a section the program does not know (kept by a save), 10 kB (three
# blocks of 4 kB, with room in the last for the window positions), and a key it changes.
kKeepLines=240
old_settings() {
  printf '[KEEP]\r\n'
  for i in $(seq 1 $kKeepLines); do printf 'Line%04d=the old settings the user keeps\r\n' "$i"; done
  printf '[ABOUT]\r\nInfo1=old\r\n'
}

# run PROGRAM DIR AS ARG... : starts the program in DIR as AS (root or the user), SIGTERM once
# its instance lock is there; prints the exit status, stderr in DIR/stderr.
run() {
  local prog=$1 dir=$2 as=$3
  shift 3
  local rundir="$dir/run"
  rm -rf "$rundir"
  mkdir -p "$rundir"
  chmod 700 "$rundir"
  [ "$as" = root ] || chown "$user:" "$rundir" "$dir"
  # setpriv changes the ids and runs the program in its own process (no parent that would
  # pass the signal on a second time).
  local -a pre=()
  [ "$as" = root ] || pre=(setpriv --reuid="$user" --regid="$user" --clear-groups)
  (cd "$dir" && exec "${pre[@]}" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$rundir" \
     HOME="$dir" "$prog" "$@" >/dev/null 2>"$dir/stderr") &
  local pid=$!
  for _ in $(seq 1 600); do
    [ -e "$rundir/Vartumo1" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5
  kill -TERM "$pid" 2>/dev/null
  local st=0
  wait "$pid" || st=$?
  echo "$st"
}

# What is known of a file before the run, to compare with afterwards.
snapshot() {
  local f=$1
  [ -e "$f" ] || { echo "none"; return; }
  echo "$(stat -c %U:%G:%a "$f") $(stat -c %h "$f") $(getfacl -cp "$f" 2>/dev/null | grep -c ':.*:' ) $(getfattr --absolute-names --only-values -n user.x "$f" 2>/dev/null)$(getfattr --absolute-names --only-values -n security.vt "$f" 2>/dev/null)"
}

# contents FILE OLD: new, old, torn (<bytes>) or none (OLD: whether the file was there before).
contents() {
  local f=$1 old=$2
  [ -e "$f" ] || { echo none; return; }
  local whole=1
  [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" = '\r\n' ] || whole=0
  if [ "$old" = 1 ]; then
    [ "$(grep -c '^Line[0-9]*=the old settings the user keeps' "$f")" = "$kKeepLines" ] || whole=0
  fi
  if [ "$whole" = 1 ] && grep -q '^\[EXPORT\]' "$f"; then echo new
  elif [ "$whole" = 1 ] && [ "$old" = 1 ]; then echo old
  else echo "torn ($(stat -c %s "$f") bytes)"; fi
}

# outcome FILE SNAPSHOT STATUS DIR: the line's cell.
outcome() {
  local f=$1 snap=$2 st=$3 dir=$4 out
  out="exit $st"
  grep -q "Could not save\|Unable to write" "$dir/stderr" 2>/dev/null && out+=" said"
  out+="; contents: $(contents "$f" "$([ "$snap" = none ] && echo 0 || echo 1)")"
  if [ -e "$f" ] && [ "$snap" != none ]; then
    local ids links acl attr oids olinks oacl oattr
    read -r ids links acl attr <<<"$(snapshot "$f")"
    read -r oids olinks oacl oattr <<<"$snap"
    [ "$ids" = "$oids" ] && out+=", owner and mode kept" || out+=", owner or mode changed ($oids to $ids)"
    [ "$olinks" -gt 1 ] && out+=", links $links"
    if [ "$oacl" -gt 3 ] || [ "$acl" -gt 3 ]; then
      if [ "$acl" = "$oacl" ]; then out+=", ACL kept"
      elif [ "$acl" -le 3 ]; then out+=", ACL lost"
      else out+=", ACL added"; fi
    fi
    if [ -n "${oattr:-}" ]; then [ "${attr:-}" = "$oattr" ] && out+=", attr kept" || out+=", attr lost"; fi
  fi
  echo "$out"
}

# Small file systems: mkfs'd ext2 (no space reservation, no blocks kept for root) and tmpfs.
mount_ext2() {
  local m=$1
  dd if=/dev/zero of="$m.img" bs=1k count=2048 status=none
  mkfs.ext2 -q -F -m 0 -b 4096 "$m.img" && mkdir -p "$m" && mount -o loop "$m.img" "$m" && mounts+=("$m")
}
mount_tmpfs() {
  local m=$1
  mkdir -p "$m" && mount -t tmpfs -o size=1m tmpfs "$m" && mounts+=("$m")
}
# Fills the file system of dir (the old settings file is already there): not a block is left.
fill() {
  dd if=/dev/zero of="$1/filler" bs=4k status=none 2>/dev/null
  sync
}

# One case for one program: prepare (in $d, the case's directory), run, describe.
# Sets: target (the file to look at), as (root or user), args (the program's arguments).
case_run() {
  local prog=$1 name=$2
  d="$work/$name.$3"
  rm -rf "$d"
  mkdir -p "$d"
  chmod 755 "$d"
  target=""
  as=root
  args=()
  "setup_$name" || { unmount_all; echo "skipped"; return; }
  local snap st
  snap=$(snapshot "$target")
  st=$(run "$prog" "$d" "$as" "m=$d/machine.ini" "${args[@]}")
  local line
  line=$(outcome "$target" "$snap" "$st" "$d")
  if declare -F "describe_$name" >/dev/null; then line+="; $("describe_$name")"; fi
  if declare -F "next_$name" >/dev/null; then
    "next_$name"
    st=$(run "$prog" "$d" "$as" "m=$d/machine.ini" "${args[@]}")
    line+="; next run: exit $st, $(contents "$target" 1)"
  fi
  unmount_all
  echo "$line"
}

as_user_files() { chown -R "$user:" "$@"; }

# ---- the cases ----
setup_acl_root() {
  mkdir "$d/cfg"; target="$d/cfg/u.ini"; old_settings >"$target"
  setfacl -m "u:$user:rw" "$target" && setfattr -n user.x -v keepme "$target" || return 1
  args=("u=$target")
}
setup_acl_user() {
  mkdir "$d/cfg"; target="$d/cfg/u.ini"; old_settings >"$target"
  as_user_files "$d/cfg"; as=user
  setfacl -m u:nobody:rw "$target" && setfattr -n user.x -v keepme "$target" || return 1
  args=("u=$target")
}
setup_default_acl_root() {
  mkdir "$d/cfg"; target="$d/cfg/u.ini"; old_settings >"$target"
  setfacl -d -m "u:$user:rw" "$d/cfg" || return 1
  args=("u=$target")
}
setup_security_attr_user() {
  mkdir "$d/cfg"; target="$d/cfg/u.ini"; old_settings >"$target"
  as_user_files "$d/cfg"; as=user
  setfattr -n security.vt -v roots "$target" || return 1
  args=("u=$target")
}
full_disk() {  # kind links who
  local m="$d/fs"
  if [ "$1" = ext2 ]; then mount_ext2 "$m" || return 1; else mount_tmpfs "$m" || return 1; fi
  target="$m/u.ini"; old_settings >"$target"
  [ "$2" = 2 ] && ln "$target" "$m/u2.ini"
  if [ "$3" = user ]; then chown "$user:" "$m" "$target"; as=user; fi
  if [ "$3" = foreign ]; then chmod 1777 "$m"; chmod 666 "$target"; as=user; fi
  fill "$m"
  args=("u=$target")
}
next_full() { rm -f "$d/fs/filler"; }
setup_ext2_full_2links_root() { full_disk ext2 2 root; }
next_ext2_full_2links_root() { next_full; }
setup_ext2_full_2links_user() { full_disk ext2 2 user; }
next_ext2_full_2links_user() { next_full; }
setup_ext2_full_foreign_owner_user() { full_disk ext2 1 foreign; }
next_ext2_full_foreign_owner_user() { next_full; }
setup_ext2_full_1link_root() { full_disk ext2 1 root; }
setup_tmpfs_full_2links_root() { full_disk tmpfs 2 root; }
sticky() {  # link-owner text [dir-owner]
  mkdir "$d/sticky"; chmod 1777 "$d/sticky"
  [ -n "${3:-}" ] && chown "$3:" "$d/sticky"
  ln -s "$2" "$d/sticky/u.ini"; chown -h "$1:" "$d/sticky/u.ini"
  args=("u=$d/sticky/u.ini")
}
setup_sticky_others_link_root() {
  target="$d/victim.ini"; old_settings >"$target"; sticky "$user" ../victim.ini
}
setup_sticky_others_dangling_link_root() {
  target="$d/created.ini"; sticky "$user" ../created.ini
}
setup_sticky_others_dir_link_root() {
  mkdir -p "$d/sticky" "$d/real"; chmod 1777 "$d/sticky"
  target="$d/real/u.ini"; old_settings >"$target"
  ln -s ../real "$d/sticky/dir"; chown -h "$user:" "$d/sticky/dir"
  args=("u=$d/sticky/dir/u.ini")
}
setup_sticky_own_link_user() {
  target="$d/mine.ini"; old_settings >"$target"; chown "$user:" "$target"; as=user
  sticky "$user" ../mine.ini
}
setup_sticky_dir_owners_link_user() {
  target="$d/mine.ini"; old_settings >"$target"; chown "$user:" "$target"; as=user
  sticky root ../mine.ini
}
# Names relative to the working directory: the command line takes arguments of up to 255
# characters, "u=" and a name of up to 253 bytes.
setup_name_249_new_root() {
  local n; n="$(printf 'n%.0s' $(seq 1 245)).ini"; target="$d/$n"; args=("u=$n")
}
setup_name_253_existing_user() {
  local n; n="$(printf 'n%.0s' $(seq 1 249)).ini"; target="$d/$n"; old_settings >"$target"
  chown "$user:" "$target"; as=user; args=("u=$n")
}
setup_name_non_utf8_root() {
  target="$d/bad"$'\xff\xfe'".ini"; args=("u=$target")
}
# The name the file was written by, its bytes in hexadecimal.
describe_name_non_utf8_root() {
  local n
  n=$(cd "$d" && ls -d bad* 2>/dev/null | head -1)
  echo "written: $(printf '%s' "$n" | od -An -tx1 | tr -d ' \n')"
}

cases=(acl_root acl_user default_acl_root security_attr_user
       ext2_full_2links_root ext2_full_2links_user ext2_full_foreign_owner_user ext2_full_1link_root
       tmpfs_full_2links_root
       sticky_others_link_root sticky_others_dangling_link_root sticky_others_dir_link_root
       sticky_own_link_user sticky_dir_owners_link_user
       name_249_new_root name_253_existing_user name_non_utf8_root)

# SWEEP_CASES="a b": only these cases.
[ -n "${SWEEP_CASES:-}" ] && read -r -a cases <<<"$SWEEP_CASES"

echo "| case | before | after |"
echo "|---|---|---|"
for c in "${cases[@]}"; do
  b=$(case_run "$before" "$c" before)
  a=$(case_run "$after" "$c" after)
  echo "| $c | $b | $a |"
done
