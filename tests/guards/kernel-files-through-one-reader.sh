#!/usr/bin/env bash
# The Linux backend reads the kernel's files (/proc, sysfs) only through KernelFile: the
# framework's whole-file reads trust the size stat reports, which for those files is 0 or a page,
# so they read such a file as empty or fail on it. Any of them in the backend is a read that
# works on a test's ordinary file and not on a real machine.
set -euo pipefail
top="$1"
found="$(grep -rnE 'loadFileAs(Data|String)|FileInputStream|createInputStream|readLines|std::ifstream|fopen' \
             "$top/src/platform/linux" || true)"
if [ -n "$found" ]; then
    echo "Reads of files in the Linux backend that do not go through KernelFile:" >&2
    echo "$found" >&2
    exit 1
fi
