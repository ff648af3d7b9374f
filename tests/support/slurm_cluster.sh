# shellcheck shell=bash
# Sourced by the tests that run jobs through Slurm: a cluster of one node,
# this machine, that belongs to the test alone. Its munge key, socket,
# configuration, state, spool, logs and free TCP ports are its own, so it
# neither needs nor touches a Slurm or munge set up on the machine, and two
# test runs side by side (two presets) do not meet.
#
#   slurm_cluster_unusable   prints why no cluster can start here and
#                            returns 0 (not root, a program missing), or
#                            returns 1 when one can
#   slurm_cluster_start      starts munged, slurmctld and slurmd in a folder
#                            of their own (SLURM_CLUSTER_DIR), exports
#                            SLURM_CONF for the Slurm commands and waits
#                            until the node is idle; 1, with the daemons'
#                            logs on standard error, if a daemon fails or the
#                            node is not idle within 30 s
#   slurm_cluster_stop       ends every process of the cluster, jobs
#                            included, and removes its folder; harmless when
#                            nothing was started (call it from an EXIT trap)
#
# The daemons run in a PID namespace of their own with its own /proc (where
# Slurm follows a job's processes). The namespace's first process waits on
# a pipe whose writing end only the test shell and its commands hold: when
# the shell closes it (slurm_cluster_stop), or dies in any way and the
# command it ran ends, that process returns, and the kernel ends every
# other process of the namespace, the jobs' processes (children of
# slurmstepd) among them, before it lets it go. So no daemon or job
# outlives the test, even one that was killed outright.

SLURM_CLUSTER_DIR=
SLURM_CLUSTER_PID=
SLURM_CLUSTER_GUARD=

# The daemons and mungekey are in /usr/sbin, which a PATH may leave out.
case ":$PATH:" in
  *:/usr/sbin:*) ;;
  *) PATH=$PATH:/usr/sbin ;;
esac

slurm_cluster_unusable() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "not root: slurmd starts each job as its owner, and the daemons run in a PID namespace"
    return 0
  fi
  local tool missing=()
  for tool in munged mungekey slurmctld slurmd sbatch sinfo unshare; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "missing: ${missing[*]} (scripts/setup installs munge, slurmctld, slurmd and slurm-client)"
    return 0
  fi
  if ! unshare --pid --fork --mount-proc true 2>/dev/null; then
    echo "unshare cannot make a PID namespace here (a container without CAP_SYS_ADMIN?)"
    return 0
  fi
  return 1
}

# A TCP port that nothing listens on, below the range the kernel hands out
# to outgoing connections. Another program may take it before the daemon
# binds it; the start then fails with the daemon's message in its log.
_slurm_free_port() {
  local listening=" " local_address state port
  while read -r _ local_address _ state _; do
    if [ "$state" = 0A ]; then
      listening+="$((16#${local_address##*:})) "
    fi
  done < <(cat /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  while :; do
    port=$((20000 + RANDOM % 12000))
    case "$listening ${*:-}" in
      *" $port "*) ;;
      *) echo "$port"; return ;;
    esac
  done
}

slurm_cluster_start() {
  # Options an outer Slurm job or the user's shell may carry (SBATCH_PARTITION
  # and the like) would reach this cluster's commands.
  local name
  for name in $(compgen -e); do
    case "$name" in SLURM_* | SBATCH_* | SALLOC_* | SRUN_* | SQUEUE_* | SINFO_*) unset "$name" ;; esac
  done

  SLURM_CLUSTER_DIR=$(mktemp -d) || return 1
  local dir=$SLURM_CLUSTER_DIR
  # munged refuses a socket in a folder that not everyone may search, all
  # the way up; the key stays in a folder only root reads.
  chmod 755 "$dir"
  mkdir -m 700 "$dir/key"
  mkdir "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
  mungekey --create --keyfile="$dir/key/munge.key" || return 1

  local controller_port node_port
  controller_port=$(_slurm_free_port)
  node_port=$(_slurm_free_port "$controller_port")
  cat >"$dir/slurm.conf" <<EOF
ClusterName=orvaly-test
# localhost whatever the machine is called; the node's name is slurmd's -N.
SlurmctldHost=localhost
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
# Without cgroups of its own (no systemd) Slurm follows a job's processes
# through /proc and binds no task to a processor.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
# A task takes one CPU, so the node runs as many tasks side by side as it
# has CPUs, not one at a time.
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
# Batch jobs start as soon as a CPU is free; by default their start may
# be put off by up to 3 s at each pass, which took 8 s longer for 8 tasks.
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0
# How long a finished job's record is kept (it is purged at most once a
# minute). sbatch --wait stretches its polls from 2 s to the longer the
# records last: at 5 s it polls every 2 s, at 10 s it waits 8 s, at the
# default 300 s 32 s.
MinJobAge=5
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
# The default mail program (/bin/mail) is seldom installed, and slurmctld
# complains of it.
MailProg=/bin/true
ReturnToService=2
NodeName=orvaly NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=orvaly Nodes=orvaly Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf

  mkfifo "$dir/guard"
  # Read and write, so that the open does not wait for a reader; the
  # namespace must not inherit it, or its pipe would never end.
  exec {SLURM_CLUSTER_GUARD}<>"$dir/guard"
  # Each daemon returns once it has forked into the background; munged only
  # once its socket answers.
  # shellcheck disable=SC2016
  unshare --pid --fork --mount-proc --kill-child -- bash -c '
    dir=$1
    munged --socket="$dir/munge/socket" --key-file="$dir/key/munge.key" \
      --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
      --seed-file="$dir/munge/munged.seed" || exit 1
    slurmctld || exit 1
    slurmd -N orvaly || exit 1
    read -r _ <"$dir/guard"
  ' slurm-cluster "$dir" </dev/null >"$dir/log/start.log" 2>&1 {SLURM_CLUSTER_GUARD}>&- &
  SLURM_CLUSTER_PID=$!

  local deadline=$((SECONDS + 30)) state=
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$SLURM_CLUSTER_PID" 2>/dev/null; do
    # A command retries an unanswering controller for seconds on its own.
    state=$(timeout 5 sinfo --noheader --nodes=orvaly --format=%t 2>/dev/null)
    if [ "$state" = idle ]; then
      return 0
    fi
    sleep 0.2
  done
  if kill -0 "$SLURM_CLUSTER_PID" 2>/dev/null; then
    echo "the Slurm cluster did not come up within 30 s (node state: ${state:-no answer}); its logs:" >&2
  else
    echo "a daemon of the Slurm cluster failed to start; the logs:" >&2
  fi
  local log
  for log in "$dir"/log/*.log; do
    echo "--- $log" >&2
    tail -n 20 "$log" >&2
  done
  return 1
}

slurm_cluster_stop() {
  if [ -n "$SLURM_CLUSTER_GUARD" ]; then
    exec {SLURM_CLUSTER_GUARD}>&-
    SLURM_CLUSTER_GUARD=
  fi
  if [ -n "$SLURM_CLUSTER_PID" ]; then
    # The namespace ends within moments of the pipe's end; a start that hangs
    # before it waits on the pipe ends with unshare, whose child is killed
    # with it (--kill-child).
    for _ in $(seq 50); do
      kill -0 "$SLURM_CLUSTER_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$SLURM_CLUSTER_PID" 2>/dev/null
    wait "$SLURM_CLUSTER_PID" 2>/dev/null
    SLURM_CLUSTER_PID=
  fi
  if [ -n "$SLURM_CLUSTER_DIR" ]; then
    rm -rf "$SLURM_CLUSTER_DIR"
    SLURM_CLUSTER_DIR=
  fi
}
