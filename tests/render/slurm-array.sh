#!/usr/bin/env bash
# zuzov-render as the workers of a real Slurm array job: a one-node cluster on this machine (munged, slurmctld and
# slurmd on loopback, with a generated key and slurm.conf in a scratch folder), started here and stopped at the end,
# whatever happens. It checks that
#   - a 4-task array over 8 files writes the same bytes as one local -j batch, and the shares' report tables join
#     into that batch's table;
#   - a task cancelled halfway (scancel, which sends SIGTERM) leaves no partial output, and the job resubmitted
#     finishes the work without rendering a finished file again (the same inode and time stamp; "skipped" in the
#     logs and the report).
# Every wait is for a state (a file appearing, squeue's list emptying, sbatch --wait returning), each bounded by a
# safety net that fails loudly.
#   usage: slurm-array.sh ZUZOV_RENDER ZUZOV_DEMO_VOICE
# Exit status 77 (skipped) when not run as root: slurmd needs root to start tasks.
set -euo pipefail
render=$(realpath "$1")
voice=$(realpath "$2")

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: a Slurm node needs root (slurmd starts the tasks)" >&2
  exit 77
fi
for tool in munged mungekey slurmctld slurmd sbatch squeue scancel sinfo; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing: tools/setup.sh installs slurm-wlm and munge" >&2
    exit 1
  }
done

scratch=$(mktemp -d /tmp/zuzov-slurm.XXXXXX)
chmod 700 "$scratch"
pids=()
submitting= # a waiting sbatch
failed=true

log() { echo "slurm-array: $*" >&2; }

stop_daemons() {
  set +e
  [ -n "$submitting" ] && kill "$submitting" 2>/dev/null
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$scratch/slurmctld.pid" ]; then
    # Ends every job of this cluster (only ours: SLURM_CONF names it), then waits for its tasks to be gone, so that
    # no task outlives the node it ran on.
    scancel --user=root --quiet 2>/dev/null
    for _ in $(seq 300); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if $failed; then
    for f in "$scratch"/slurmctld.log "$scratch"/slurmd.log "$scratch"/munged.log "$scratch"/*/logs/*; do
      [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
    done
  fi
  rm -rf "$scratch"
}
trap stop_daemons EXIT
# A stopped test (ctest's time-out, Ctrl-C) still stops its daemons.
trap 'exit 143' TERM HUP
trap 'exit 130' INT

# waits for a condition (a command) to hold, polling; fails after the bound, naming what it waited for
wait_for() {
  local what=$1 bound=$2
  shift 2
  local deadline=$((SECONDS + bound))
  until "$@"; do
    if ((SECONDS >= deadline)); then
      log "FAILED: no $what after ${bound} s"
      exit 1
    fi
    sleep 0.05
  done
}

# two ports on loopback that nothing listens on, from the range Linux does not hand out by itself
free_ports() {
  local found=() port
  while ((${#found[@]} < 2)); do
    port=$((20000 + RANDOM % 12000))
    [[ " ${found[*]} " == *" $port "* ]] && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || found+=("$port")
  done
  echo "${found[@]}"
}

started=$SECONDS
# munge: its own key and socket
mkdir -m 700 "$scratch/munge"
mungekey --create --keyfile="$scratch/munge/munge.key"
munged --foreground --force --socket="$scratch/munge/socket" --key-file="$scratch/munge/munge.key" \
  --log-file="$scratch/munged.log" --pid-file="$scratch/munge/pid" --seed-file="$scratch/munge/seed" \
  2>>"$scratch/munged.log" &
pids+=($!)
wait_for "munge socket" 30 test -S "$scratch/munge/socket"

read -r ctld_port slurmd_port < <(free_ports)
host=$(hostname -s)
mkdir -p "$scratch/state" "$scratch/spool" "$scratch/home"
cat >"$scratch/slurm.conf" <<EOF
ClusterName=zuzovtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge/socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
KillWait=10
NodeName=$host NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$scratch/slurm.conf
slurmctld -D -f "$SLURM_CONF" 2>>"$scratch/slurmctld.log" &
pids+=($!)
slurmd -D -f "$SLURM_CONF" 2>>"$scratch/slurmd.log" &
pids+=($!)
node_idle() { [ "$(sinfo -h -o %t 2>/dev/null)" = idle ]; }
wait_for "idle node" 60 node_idle
log "cluster up in $((SECONDS - started)) s"

# The worker's job script, as the README shows it: every task is given the same list and takes its own share.
cat >"$scratch/render-array.sh" <<EOF
#!/bin/bash
#SBATCH --cpus-per-task=1
exec "$render" --skip-existing --files-from "\$1" --out-dir out --report rep "\${@:2}"
EOF

# Inputs: eight voices of different lengths and rates; in the second list the sixth (the second share's second file)
# is a long one, rendered in one-sample blocks, so that its task can be caught in the middle of it.
mkdir "$scratch/in"
rates=(48000 44100 48000 96000 22050 48000 44100 48000)
for i in 1 2 3 4 5 6 7 8; do
  "$voice" --seconds $((1 + i)) --rate "${rates[i - 1]}" "$scratch/in/v$i.wav" >/dev/null
  echo "$scratch/in/v$i.wav" >>"$scratch/list-a.txt"
done
# Two minutes in one-sample blocks take seconds: far longer than a cancel takes to reach the task.
"$voice" --seconds 120 "$scratch/in/long.wav" >/dev/null
sed "6s|.*|$scratch/in/long.wav|" "$scratch/list-a.txt" >"$scratch/list-b.txt"

# runs the array job in folder $1 (made here) over list $2, waiting for it; the rest are options for the renderer
submit_and_wait() {
  local dir=$1 list=$2
  shift 2
  mkdir -p "$dir/logs"
  # In the background so that a signal to the test is handled at once, not when sbatch returns.
  (cd "$dir" && HOME=$scratch/home exec timeout 300 sbatch --quiet --wait --array=0-3 --chdir="$dir" \
    --output="$dir/logs/%A_%a.log" "$scratch/render-array.sh" "$list" "$@") &
  submitting=$!
  wait $submitting
  submitting=
}

same_files() { # same_files DIR1 DIR2 NAMES...: the rendered files are equal byte for byte
  local a=$1 b=$2
  shift 2
  for name in "$@"; do
    cmp -s "$a/$name" "$b/$name" || {
      log "FAILED: $a/$name differs from $b/$name"
      exit 1
    }
  done
}
names_a=(v1.wav v2.wav v3.wav v4.wav v5.wav v6.wav v7.wav v8.wav)
names_b=(v1.wav v2.wav v3.wav v4.wav v5.wav long.wav v7.wav v8.wav)

# the local batch the cluster must match
expect_table() { # expect_table LOCALDIR: its table with each plot named from the folder that holds rep/
  sed -E 's/,([^,]+\.png),$/,rep\/\1,/' "$1/rep/report.csv"
}
mkdir "$scratch/local-a" "$scratch/local-b"
(cd "$scratch/local-a" && "$render" -q -j 4 --files-from "$scratch/list-a.txt" --out-dir out --report rep)
(cd "$scratch/local-b" && "$render" -q -j 4 --block 1 --files-from "$scratch/list-b.txt" --out-dir out --report rep)

# 1. the array job gives the local batch's bytes and table, and writes nothing beside its folders
phase=$SECONDS
submit_and_wait "$scratch/cluster-a" "$scratch/list-a.txt"
same_files "$scratch/local-a/out" "$scratch/cluster-a/out" "${names_a[@]}"
merged=$(cd "$scratch/cluster-a" && "$render" --merge-reports rep)
[ "$merged" = "$(expect_table "$scratch/local-a")" ] || {
  log "FAILED: the merged table is not the local batch's"
  diff <(echo "$merged") <(expect_table "$scratch/local-a") >&2 || true
  exit 1
}
left=$(cd "$scratch/cluster-a" && find . -mindepth 1 -maxdepth 1 | sort | tr '\n' ' ')
[ "$left" = "./logs ./out ./rep " ] || {
  log "FAILED: the tasks wrote beside their output folders: $left"
  exit 1
}
[ -z "$(ls -A "$scratch/home")" ] || {
  log "FAILED: the tasks wrote in HOME: $(ls -A "$scratch/home")"
  exit 1
}
log "a 4-task array over 8 files matches the local -j 4 batch ($((SECONDS - phase)) s)"

# 2. one task cancelled halfway, then the job resubmitted
phase=$SECONDS
dir=$scratch/cluster-b
mkdir -p "$dir/logs"
job=$(cd "$dir" && HOME=$scratch/home sbatch --parsable --array=0-3 --chdir="$dir" --output="$dir/logs/%A_%a.log" \
  "$scratch/render-array.sh" "$scratch/list-b.txt" --block 1)
long_under_way() { [ -f "$dir/out/v2.wav" ] && compgen -G "$dir/out/.long.wav.*.part" >/dev/null; }
wait_for "render of long.wav under way" 120 long_under_way
scancel "${job}_1"
job_gone() { [ -z "$(squeue -h -j "$job" -o %i 2>/dev/null)" ]; }
wait_for "end of job $job" 120 job_gone
[ ! -e "$dir/out/long.wav" ] || {
  log "FAILED: the cancelled task's file was written"
  exit 1
}
if compgen -G "$dir/out/.*.part" >/dev/null; then
  log "FAILED: the cancelled task left a temporary file: $(ls -A "$dir/out")"
  exit 1
fi
grep -q "long.wav: interrupted; this file was not written" "$dir/logs/${job}_1.log" || {
  log "FAILED: the cancelled task did not say what it left undone"
  exit 1
}
finished=(v1.wav v2.wav v3.wav v4.wav v5.wav v7.wav v8.wav)
before=$(cd "$dir/out" && stat -c '%n %i %y' "${finished[@]}")

submit_and_wait "$dir" "$scratch/list-b.txt" --block 1
after=$(cd "$dir/out" && stat -c '%n %i %y' "${finished[@]}")
[ "$before" = "$after" ] || {
  log "FAILED: a file finished before the cancel was rendered again:"
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
}
same_files "$scratch/local-b/out" "$dir/out" "${names_b[@]}"
skipped=$(cat "$dir"/logs/* | grep -c ": skipped, already rendered$" || true)
[ "$skipped" -eq 7 ] || {
  log "FAILED: the resubmitted job's logs pass over $skipped files, not 7"
  exit 1
}
statuses=$(cd "$dir" && "$render" --merge-reports rep | cut -d, -f1,3 | tail -n +2 | sed 's|.*/||' | tr '\n' ' ')
[ "$statuses" = "v1.wav,skipped v2.wav,skipped v3.wav,skipped v4.wav,skipped v5.wav,skipped long.wav,ok v7.wav,skipped v8.wav,skipped " ] || {
  log "FAILED: the merged report after the resubmission says: $statuses"
  exit 1
}
log "a task cancelled halfway, the job resubmitted: finished without a second render ($((SECONDS - phase)) s)"

failed=false
log "passed in $((SECONDS - started)) s"
