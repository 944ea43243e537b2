# Shared by scripts/test-release and scripts/web.sh: a run as process 1 of a
# namespace of its own, the chroots' mounts in it, and the commands it waits
# for, all undone on any exit.
# shellcheck shell=bash

# Runs the rest (a script and its arguments) as process 1 of a new process
# namespace with mounts of its own, with the variable named $1 set to $2, and
# exits with its status: whatever is left when it ends is ended by the kernel,
# and no mount reaches the host's tree. Returns at once where that variable
# already holds $2, that is, inside the namespace.
chroot_enter_namespace() {
    local marker=$1 value=$2
    shift 2
    [ "${!marker:-}" = "$value" ] && return 0
    env "$marker=$value" unshare --mount --pid --fork --kill-child=TERM --propagation private "$@" &
    local namespace=$! status=0
    # unshare holds INT and TERM back; the script inside it takes them and cleans up.
    # shellcheck disable=SC2317 # called by the trap
    chroot_pass_on() { kill -TERM "$(cat "/proc/$namespace/task/$namespace/children")" 2>/dev/null || true; }
    trap chroot_pass_on INT TERM
    wait "$namespace" || status=$?
    while kill -0 "$namespace" 2>/dev/null; do
        status=0
        wait "$namespace" || status=$?
    done
    exit "$status"
}

chroot_mounts=()
chroot_child=
# Ends the command being waited for and unmounts what was mounted, the last first.
chroot_release() {
    local index
    if [ -n "$chroot_child" ]; then kill "$chroot_child" 2>/dev/null || true; wait "$chroot_child" 2>/dev/null || true; fi
    for ((index = ${#chroot_mounts[@]} - 1; index >= 0; index--)); do
        umount "${chroot_mounts[index]}" 2>/dev/null || umount -l "${chroot_mounts[index]}" || true
    done
    chroot_mounts=()
}

# Runs a command and waits for it by its id, so that a signal ends it at once.
chroot_waited() {
    local status=0
    "$@" &
    chroot_child=$!
    wait "$chroot_child" || status=$?
    chroot_child=
    return "$status"
}
# mount with its arguments; the last is the mount point, unmounted on exit.
chroot_mount() {
    mount "$@"
    chroot_mounts+=("${!#}")
}
# What chroot $1 needs of the kernel and the host: /proc, /sys, /dev with its
# ptys, its own /dev/shm, name resolution, and folder $2 as apt's cache of
# downloaded packages.
chroot_mount_system() {
    local root=$1 debs=$2
    chroot_mount -t proc proc "$root/proc"
    chroot_mount -t sysfs sysfs "$root/sys"
    chroot_mount --bind /dev "$root/dev"
    chroot_mount --bind /dev/pts "$root/dev/pts"
    chroot_mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    chroot_mount --bind "$debs" "$root/var/cache/apt/archives"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
}
# Unmounts everything mounted so far, the last first; a failure to is an error.
chroot_unmount_all() {
    local index
    for ((index = ${#chroot_mounts[@]} - 1; index >= 0; index--)); do umount "${chroot_mounts[index]}"; done
    chroot_mounts=()
}
