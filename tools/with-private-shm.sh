#!/usr/bin/env bash
# Runs a command with a /dev/shm of its own. JACK keeps the machine's
# table of running servers there (room for eight per user, and an entry
# stays behind when a server dies), its sockets (named after the client
# alone, whatever its server: two test programs that open "recorder" at
# once take each other's socket) and its shared memory. A private JACK
# server of a test therefore meets every other JACK test of the machine
# and the files of servers that were killed, unless its /dev/shm is its
# own. The folder goes away with the command. Where no mount namespace
# can be made (no privilege), the command runs with the machine's /dev/shm.
#   tools/with-private-shm.sh command [args...]
set -euo pipefail
if [ -z "${TARN_PRIVATE_SHM:-}" ] && unshare --mount true 2>/dev/null; then
  export TARN_PRIVATE_SHM=1
  exec unshare --mount --propagation private sh -c '
    mount -t tmpfs -o mode=1777 tarn-shm /dev/shm || echo "with-private-shm: the machine'"'"'s /dev/shm is used" >&2
    exec "$@"' with-private-shm "$@"
fi
exec "$@"
