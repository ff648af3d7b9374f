#!/usr/bin/env bash
# The programs answer --version with the project's version and, where the
# build knew it, a commit of this repository; the commit lookup names HEAD
# in a work tree and nothing in a tree without Git of its own.
#   version_test.sh <version> <source dir> <cmake> <program>...
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
set -uo pipefail

version=$1
source_dir=$2
cmake=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# shellcheck source=../../support/check.sh
source "$support_dir/check.sh"

in_git=0
if git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null 2>&1; then
  in_git=1
fi

for program in "$@"; do
  name=$(basename "$program")
  "$program" --version >out 2>err
  check "$name --version exits 0, silent on standard error" [ "$?" = 0 -a ! -s err ]
  check "$name --version's first line is \"$name $version\"" [ "$(head -n 1 out)" = "$name $version" ]
  lines=$(wc -l <out)
  if [ "$lines" -eq 2 ]; then
    commit=$(sed -n '2s/^commit \([0-9a-f]\{12\}\)\(-modified\)\{0,1\}$/\1/p' out)
    check "$name --version's second line is a commit: $(sed -n 2p out)" [ -n "$commit" ]
    if [ "$in_git" -eq 1 ] && [ -n "$commit" ]; then
      check "$name's commit $commit is one of this repository's" \
        git -C "$source_dir" cat-file -e "$commit^{commit}"
    fi
  else
    check "$name --version has one line, or two with the commit ($lines)" [ "$lines" -eq 1 ]
  fi
done

# The lookup the build runs, by itself.
lookup() {
  rm -f header.h
  "$cmake" -DSOURCE_DIR="$1" -DOUTPUT="$work/header.h" -P "$source_dir/cmake/version_header.cmake" &&
    sed -n 's/^#define ORVALY_GIT_COMMIT "\(.*\)"$/\1/p' header.h
}
if [ "$in_git" -eq 1 ]; then
  head=$(git -C "$source_dir" rev-parse --short=12 HEAD)
  found=$(lookup "$source_dir")
  check "in the work tree the lookup names HEAD ($head): $found" \
    sh -c "[ '$found' = '$head' ] || [ '$found' = '$head-modified' ]"
fi
mkdir tarball
found=$(lookup "$work/tarball")
check "a tree without Git has no commit (\"$found\")" [ -z "$found" ]
check "the header is still written" grep -qx '#define ORVALY_GIT_COMMIT ""' header.h
git init -q outer && mkdir outer/unpacked
found=$(lookup "$work/outer/unpacked")
check "a tree inside another repository has no commit (\"$found\")" [ -z "$found" ]

[ "$failures" -eq 0 ]
