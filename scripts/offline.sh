#!/usr/bin/env bash
# Runs a command where nothing but loopback can be reached, and fails it when anything
# in it tried to reach further:
#
#   scripts/offline.sh COMMAND [ARGUMENT...]
#   scripts/offline.sh --self-check
#
# The command runs in a network namespace of its own. Loopback is up; one more link,
# out0, carries every other route and leads nowhere: what is sent there is dropped, but
# counted. Where a mount namespace can be had too, the resolver is pointed at an address
# behind out0 and names are looked up in /etc/hosts and through DNS only, so that a name
# lookup beyond localhost is such an attempt as well. A run whose out0 sent anything ends with exit code 97, whatever the
# command's own result. --self-check makes one such attempt and passes only when it is
# caught that way.
#
# Needs root, or unprivileged user namespaces (then it maps the user to root inside).
set -euo pipefail

caught=97
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"

if [[ $# -eq 0 ]]; then
    echo "usage: $0 COMMAND [ARGUMENT...] | --self-check" >&2
    exit 2
fi

if [[ "$1" == "--self-check" ]]; then
    status=0
    log="$(mktemp)"
    "$self" bash -c 'echo probe > /dev/udp/192.0.2.1/9; timeout 3 getent hosts tessaphone-probe.example.com' \
        > "$log" 2>&1 || status=$?

    if [[ $status -ne $caught ]]; then
        cat "$log" >&2
        rm -f "$log"
        echo "offline: the self-check's attempt to reach outside was not caught (exit $status)" >&2
        exit 1
    fi

    rm -f "$log"

    echo "offline: an attempt to reach beyond loopback is caught and fails the run"
    exit 0
fi

if [[ "$1" != "--inside" ]]; then
    namespaces=(--net)
    [[ "$(id -u)" -eq 0 ]] || namespaces=(--user --map-root-user --net)

    # The resolver's files are replaced in a mount namespace of our own. Where mounts
    # cannot be made private to it (inside a chroot, whose root is no mount point), the
    # machine's files stay: a resolver on another address is still behind out0.
    if unshare "${namespaces[@]}" --mount --propagation private true 2> /dev/null; then
        exec unshare "${namespaces[@]}" --mount --propagation private -- "$self" --inside resolver "$@"
    fi

    exec unshare "${namespaces[@]}" -- "$self" --inside system-resolver "$@"
fi

shift # --inside
resolver="$1"
shift

# Everything here lives and dies with the namespaces: no clean-up needed.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# IPv6 stays on loopback only: a new link would otherwise announce itself on its own.
sysctl -qw net.ipv6.conf.default.disable_ipv6=1
ip link set lo up
ip link add out0 type veth peer name out1
ip link set out1 up
ip link set out0 up
ip addr add 10.254.0.1/24 dev out0
ip route add default dev out0

if [[ "$resolver" == resolver ]]; then
    echo "nameserver 10.254.0.53" > "$scratch/resolv.conf"
    sed -E 's/^hosts:.*/hosts: files dns/' /etc/nsswitch.conf > "$scratch/nsswitch.conf"
    mount --bind "$scratch/resolv.conf" /etc/resolv.conf
    mount --bind "$scratch/nsswitch.conf" /etc/nsswitch.conf
fi

# A proxy could only be reached beyond loopback.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY ftp_proxy FTP_PROXY

sent() { awk '$1 == "out0:" { print $11 }' /proc/net/dev; }

before="$(sent)"
status=0
"$@" || status=$?
after="$(sent)"

if [[ "$after" -ne "$before" ]]; then
    echo "offline: $((after - before)) packets tried to leave loopback during: $*" >&2
    exit $caught
fi

exit $status
