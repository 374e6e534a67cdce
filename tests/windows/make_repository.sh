#!/bin/sh
# The git repository the Windows tests read revisions from (Wine has no git):
# made afresh on the build machine, with fixed names, dates and contents, so
# that its commits and the counts read from them are always the same.
#   tests/windows/make_repository.sh FOLDER
# v1: a.c, 表/b.h; v2: a.c changed, c.c added, 表/b.h removed.
set -eu
repo=$1
rm -rf "$repo"
mkdir -p "$repo"
cd "$repo"
GIT_AUTHOR_NAME=Kwelt GIT_AUTHOR_EMAIL=kwelt@example.org
GIT_COMMITTER_NAME=Kwelt GIT_COMMITTER_EMAIL=kwelt@example.org
export GIT_AUTHOR_NAME GIT_AUTHOR_EMAIL GIT_COMMITTER_NAME GIT_COMMITTER_EMAIL
export GIT_CONFIG_NOSYSTEM=1 HOME="$repo"
commit() {
  GIT_AUTHOR_DATE="$1 +0900" GIT_COMMITTER_DATE="$1 +0900" git commit -q -m "$2"
}
git init -q -b main .
printf 'int a;\n// one\n\nint b;\n' >a.c
mkdir 表
printf '#define B 1\n/* two\n   lines */\n' >表/b.h
git add -A
commit "2024-01-02T10:00:00" "first"
git tag v1
printf 'int a;\n// one, changed\n\nint b;\nint c;\n' >a.c
printf '#include "a.h"\nint main() { return 0; }\n' >c.c
git rm -q 表/b.h
git add -A
commit "2024-02-03T11:00:00" "second"
git tag v2
