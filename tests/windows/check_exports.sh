#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# check_exports.sh OBJDUMP DLL FORMAT EXPECTED
# Checks that DLL is a FORMAT file (pei-i386 for the 32-bit product), that its
# export table holds exactly the names listed in EXPECTED, undecorated, that
# its entry point is ours (nothing else calls DisableThreadLibraryCalls), and
# that it imports nothing but DLLs of Windows itself.
set -eu
export LC_ALL=C # the list's order
objdump=$1 dll=$2 format=$3 expected=$4
headers=$("$objdump" -p "$dll")
printf '%s\n' "$headers" | grep -q "file format $format\$" || { echo "$dll is not a $format file"; exit 1; }
printf '%s\n' "$headers" | awk '/^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
                                names && NF == 0 { names = 0 }
                                names { print $NF }' | sort | diff -u "$expected" - ||
  { echo "the DLL's exported names differ from the list"; exit 1; }
printf '%s\n' "$headers" | grep -qw DisableThreadLibraryCalls ||
  { echo "the DLL's entry point does not call DisableThreadLibraryCalls"; exit 1; }
status=0
for import in $(printf '%s\n' "$headers" | awk '$1 == "DLL" && $2 == "Name:" { print $3 }'); do
  case $(echo "$import" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | msvcrt.dll | bcrypt.dll | user32.dll | ole32.dll) echo "imports $import" ;;
    *) echo "imports $import, which is not a DLL of Windows"; status=1 ;;
  esac
done
exit $status
