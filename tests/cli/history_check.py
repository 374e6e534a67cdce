#!/usr/bin/env python3
"""Builds a repository of a few dozen commits over three months and holds
kwelt-count --history to two outside measures: every --by commit row against
a count of that commit's checkout (files and the five totals) and against
git diff -M --minimal --numstat to the commit before (added + changed and
deleted + changed, summed over the files); every --by month row against the
--by commit row of the month's last commit and against --diff between the
months' last commits. Prints each mismatch; exits 1 if there was one.

usage: history_check.py KWELT_COUNT FOLDER
"""
import csv
import io
import os
import random
import subprocess
import sys

EMPTY_TREE = "4b825dc642cb6eb9a060e54bf8d69288fbee4904"
PATHSPEC = ["--", "*.c", "*.h", ":!.hidden/**"]


def run(args, cwd, env=None):
    return subprocess.run(args, cwd=cwd, env=env, check=True, capture_output=True).stdout.decode()


def line(rng, n):
    kind = rng.randrange(10)
    if kind < 5:
        return f"int v{n} = {rng.randrange(1000)};"
    if kind < 7:
        return f"// note {n} {rng.randrange(1000)}"
    if kind < 8:
        return f"#define M{n} {rng.randrange(100)}"
    if kind < 9:
        return ""
    return f"/* block {n} */ x{n}();"


def build(repo, env):
    rng = random.Random(23)
    os.makedirs(repo)
    run(["git", "init", "-q", "."], repo, env)
    files = {}
    counter = [0]

    def lines(k):
        out = []
        for _ in range(k):
            counter[0] += 1
            out.append(line(rng, counter[0]))
        return out

    def write(path):
        full = os.path.join(repo, path)
        os.makedirs(os.path.dirname(full) or repo, exist_ok=True)
        with open(full, "w") as f:
            f.write("".join(l + "\n" for l in files[path]))

    def remove(path):
        del files[path]
        run(["git", "rm", "-q", path], repo, env)

    returning = None
    # Three months, a dozen commits each, dated in the local time zone's terms
    # near month ends so that the zone decides the month of some.
    dates = []
    for month, days in ((1, 31), (2, 29), (3, 31)):
        for k in range(12):
            day = 1 + (k * (days - 1)) // 11
            # 05:30 in Tokyo is the day before in UTC: the first commit of
            # each month falls in the month before there.
            hour = 23 if k == 11 else 5 if k == 0 else 10 + k
            dates.append(f"2024-{month:02d}-{day:02d}T{hour:02d}:30:00")
    for i, date in enumerate(dates):
        step = i % 9
        names = sorted(p for p in files if p.endswith((".c", ".h")) and not p.startswith("."))
        if i < 3 or step == 0 or len(names) < 6:
            path = f"{'src/' if i % 2 else 'lib/sub/'}f{i}.{'c' if i % 3 else 'h'}"
            files[path] = lines(rng.randrange(5, 25))
            write(path)
        elif step in (1, 2, 3) and names:
            path = rng.choice(names)
            body = files[path]
            for _ in range(rng.randrange(1, 4)):
                at = rng.randrange(len(body) + 1)
                what = rng.randrange(3)
                if what == 0 or not body:
                    body[at:at] = lines(rng.randrange(1, 4))
                elif what == 1:
                    del body[at:at + rng.randrange(1, 3)]
                else:
                    body[at:at + 1] = lines(1)
            write(path)
        elif step == 4 and names:
            old = rng.choice(names)
            new = "moved/" + os.path.basename(old)
            if new in files:
                new = "moved/again_" + os.path.basename(old)
            os.makedirs(os.path.join(repo, "moved"), exist_ok=True)
            run(["git", "mv", old, new], repo, env)
            files[new] = files.pop(old)
            if i % 2:  # a move with a small edit: one line in many changed
                files[new] = files[new] + ["int tail%d;" % i] if len(files[new]) > 8 else files[new]
                write(new)
        elif step == 5 and names:
            path = rng.choice(names)
            returning = (path, list(files[path]))
            remove(path)
        elif step == 6 and returning:
            path, body = returning
            files[path] = body
            write(path)
            returning = None
        elif step == 7:
            files[".hidden/h.c"] = lines(3)
            write(".hidden/h.c")
            files["notes.txt"] = ["text"] * (i + 1)
            write("notes.txt")
        elif names:
            path = rng.choice(names)
            remove(path)
        run(["git", "add", "-A"], repo, env)
        commit_env = dict(env, GIT_AUTHOR_DATE=date, GIT_COMMITTER_DATE=date)
        run(["git", "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q",
             "--allow-empty", "-m", f"c{i}"], repo, commit_env)


def rows(text):
    table = list(csv.reader(io.StringIO(text)))
    return table[0], table[1:-1], table[-1]


def numstat(repo, env, old, new):
    added = deleted = 0
    for entry in run(["git", "diff", "-M", "--minimal", "--numstat", old, new] + PATHSPEC,
                     repo, env).splitlines():
        a, d = entry.split("\t")[:2]
        added += int(a)
        deleted += int(d)
    return added, deleted


def main():
    exe, folder = sys.argv[1], sys.argv[2]
    env = dict(os.environ, TZ="Asia/Tokyo", GIT_CONFIG_NOSYSTEM="1", HOME=folder)
    repo = os.path.join(folder, "repo")
    build(repo, env)
    failures = []

    header, by_commit, _ = rows(run([exe, "--history", "--by", "commit"], repo, env))
    col = {name: i for i, name in enumerate(header)}
    chain = run(["git", "rev-list", "--first-parent", "--reverse", "HEAD"], repo, env).split()
    if [r[col["コミット"]] for r in by_commit] != chain:
        failures.append("the rows are not the commits of the chain, oldest first")
    previous = EMPTY_TREE
    for r in by_commit:
        commit = r[col["コミット"]]
        checkout = os.path.join(folder, "checkout-" + commit)
        os.makedirs(checkout)
        archive = subprocess.run(["git", "archive", commit], cwd=repo, env=env, check=True,
                                 capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", checkout], input=archive, check=True)
        summary = rows(run([exe, "-r", checkout, "--summary"], folder, env))[2]
        # ファイル数 and the five counts, as the checkout's count gives them.
        want = summary[1:7]
        got = r[col["ファイル数"]:col["ファイル数"] + 6]
        if want != got:
            failures.append(f"{commit}: totals {got}, the checkout counts {want}")
        added, deleted = numstat(repo, env, previous, commit)
        ours_added = int(r[col["追加全行数"]]) + int(r[col["変更全行数"]])
        ours_deleted = int(r[col["削除全行数"]]) + int(r[col["変更全行数"]])
        if (added, deleted) != (ours_added, ours_deleted):
            failures.append(f"{commit}: added+changed, deleted+changed {ours_added}, "
                            f"{ours_deleted}; git diff --numstat {added}, {deleted}")
        previous = commit

    _, by_month, _ = rows(run([exe, "--history"], repo, env))
    labels = [r[col["期間"]] for r in by_month]
    if labels != ["2024/01", "2024/02", "2024/03"]:
        failures.append(f"months {labels}")
    by_id = {r[col["コミット"]]: r for r in by_commit}
    previous = None
    for r in by_month:
        commit = r[col["コミット"]]
        month = r[col["期間"]]
        last = [c for c in by_commit if c[col["日付"]].startswith(month)][-1]
        if last[col["コミット"]] != commit:
            failures.append(f"{month}: ends at {commit}, its last commit is {last[col['コミット']]}")
        if r[col["ファイル数"]:col["追加全行数"]] != by_id[commit][col["ファイル数"]:col["追加全行数"]]:
            failures.append(f"{month}: totals differ from its last commit's row")
        if previous is not None:
            # The diff's "合計" row: a diff's CSV is its files' table.
            out = run([exe, "--diff", previous, commit], repo, env)
            diff = rows(out)[2]
            # 追加… 変更… 削除…: the diff's columns 3..17.
            if diff[3:18] != r[col["追加全行数"]:]:
                failures.append(f"{month}: changes {r[col['追加全行数']:]}, --diff {diff[3:18]}")
        previous = commit

    # The local time zone decides the periods.
    utc = dict(env, TZ="UTC")
    labels = [r[0] for r in rows(run([exe, "--history"], repo, utc))[1]]
    if labels != ["2023/12", "2024/01", "2024/02", "2024/03"]:
        failures.append(f"months in UTC {labels}")

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
