#!/bin/bash
# The page reference made from the member tables must equal the committed
# docs/reference/pages.md: a member added without its description, a
# description of a member that does not exist, or a reference not made anew
# after a change fails.
#   check-reference.sh <kvtpageref> <source folder> <build folder>
set -euo pipefail
tool=$1
source=$2
made=$3/page-reference.md
"$tool" "$source/docs/reference/members.tsv" "$made"
if ! diff -u "$source/docs/reference/pages.md" "$made"; then
  echo "docs/reference/pages.md is stale: run 'make page-reference'" >&2
  exit 1
fi
echo "the page reference matches the member tables"
