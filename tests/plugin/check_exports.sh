#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Compares the library's dynamic symbol table, and the public header's
# prototypes, with the list of the 32 exports.
set -eu
library=$1 header=$2 expected=$3
symbols=$(nm -D --defined-only "$library")
echo "$symbols" | awk '{ print $NF }' | sort | diff -u "$expected" - ||
  { echo "the library's exported symbols differ from the list"; exit 1; }
echo "$symbols" | awk '$2 != "T" { bad = 1; print "not a function:", $0 } END { exit bad }'
grep -o 'QT_[A-Za-z_]*(' "$header" | tr -d '(' | sort | diff -u "$expected" - ||
  { echo "the header's prototypes differ from the list"; exit 1; }
echo "32 exported functions, as listed"
