#!/usr/bin/python3
"""The step report between two tags of a generated repository, as a team lead
makes it: edits, adds, deletes, pure renames, renames with edits and a
renamed folder between tags v1 and v2. Checks kwelt-count --diff v1 v2 (and
with --no-renames) file by file against git diff -M (--no-renames)
--minimal --numstat: added + changed and deleted + changed of each file that
changed are git's figures for the same pair of paths; checks that the
summary's files per status and lines by kind are what the file rows add up
to, that the workbook's sheet 集計 says the same, and that --by-folder's
folders add up to the same totals. Writes the CSV of the diff with renames to
FOLDER/report.csv for the window's test to compare with. Prints each
mismatch; exits 1 if there was one.

usage: step_report_check.py KWELT_COUNT FOLDER
"""
import csv
import io
import os
import random
import subprocess
import sys

STATUSES = ["追加", "変更", "移動", "移動・変更", "削除", "同一"]
KINDS = ["追加", "変更", "削除", "同一"]


def run(args, cwd, env):
    return subprocess.run(args, cwd=cwd, env=env, check=True, capture_output=True).stdout.decode()


def lines(rng, tag, n):
    return [f"int {tag}_{i} = {rng.randrange(97)};" for i in range(n)]


def write(repo, path, text_lines):
    full = os.path.join(repo, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write("".join(line + "\n" for line in text_lines))


def build(repo, env):
    rng = random.Random(22)
    os.makedirs(repo)
    git = lambda *args: run(["git", "-c", "user.name=t", "-c", "user.email=t@t", *args], repo, env)
    git("init", "-q", ".")
    first = {}
    for f in range(5):
        first[f"modules/net/n{f}.c"] = lines(rng, f"net{f}", 30 + 4 * f)
    for f in range(8):
        first[f"src/s{f}.cpp"] = lines(rng, f"src{f}", 40 + 3 * f)
    first["include/api.h"] = lines(rng, "api", 25)
    first["include/gone.h"] = lines(rng, "gone", 12)
    first["src/gone.c"] = lines(rng, "gonec", 18)
    for path, text in first.items():
        write(repo, path, text)
    git("add", "-A")
    git("commit", "-qm", "one")
    git("tag", "v1")
    # The folder modules/net renamed; two files moved as they are; three
    # moved and edited; two edited in place; two deleted; three added.
    os.makedirs(os.path.join(repo, "core"))
    git("mv", "modules/net", "modules/network")
    git("mv", "src/s0.cpp", "core/a.cpp")
    git("mv", "src/s1.cpp", "src/renamed.cpp")
    git("mv", "src/s2.cpp", "core/b.cpp")
    git("mv", "src/s3.cpp", "core/c.cpp")
    git("mv", "src/s4.cpp", "src/d.cpp")
    git("rm", "-q", "include/gone.h", "src/gone.c")

    def edit(path, source, every):
        v = list(first[source])
        for i in range(0, len(v), every):
            v[i] = f"edited_{i}();"
        v.append("// added at the end")
        write(repo, path, v)

    edit("core/b.cpp", "src/s2.cpp", 5)
    edit("core/c.cpp", "src/s3.cpp", 3)
    edit("src/d.cpp", "src/s4.cpp", 10)
    edit("src/s5.cpp", "src/s5.cpp", 4)
    edit("include/api.h", "include/api.h", 6)
    write(repo, "src/new1.cpp", lines(rng, "fresh", 25))
    write(repo, "include/new2.h", lines(rng, "other", 12))
    write(repo, "modules/network/n9.c", lines(rng, "nine", 7))
    git("add", "-A")
    git("commit", "-qm", "two")
    git("tag", "v2")


def numstat(repo, env, flag):
    """{(old path, new path): (added, deleted)} of the files git lists."""
    out = run(["git", "diff", flag, "--minimal", "--numstat", "-z", "v1", "v2"], repo, env)
    fields = out.split("\0")
    rows = {}
    i = 0
    while i < len(fields) - 1:
        added, deleted, path = fields[i].split("\t")
        i += 1
        if path == "":  # a rename: "added\tdeleted\t\0old\0new\0"
            old, new = fields[i], fields[i + 1]
            i += 2
        else:
            old = new = path
        rows[(old, new)] = (int(added), int(deleted))
    return rows


def blocks(text):
    """The CSV's blocks (separated by empty lines), each a list of rows."""
    out = [[]]
    for row in csv.reader(io.StringIO(text)):
        if not row:
            out.append([])
        else:
            out[-1].append(row)
    return out


def check(exe, repo, env, renames, failures):
    flag = "-M" if renames else "--no-renames"
    args = [exe, "--diff", "-m", "*.c;*.cpp;*.h", "v1", "v2"] + ([] if renames else ["--no-renames"])
    # The summary's blocks (--summary), an empty line, then the files (the CSV).
    files_csv = run(args, repo, env)
    text = run(args + ["--summary"], repo, env) + "\n" + files_csv
    versions, facts, growth, statuses, kinds, files = blocks(text)
    header = files[0]
    col = {name: i for i, name in enumerate(header)}
    rows, totals = files[1:-1], files[-1]
    expected = numstat(repo, env, flag)
    ours = {}
    for r in rows:
        status = r[col["状態"]]
        if status == "同一":
            continue
        name = r[col["ファイル名"]]
        old, new = name.split(" → ") if " → " in name else (name, name)
        if status == "追加":
            old = new
        added = int(r[col["追加全行数"]])
        changed = int(r[col["変更全行数"]])
        deleted = int(r[col["削除全行数"]])
        ours[(old, new)] = (added + changed, deleted + changed)
    if ours != expected:
        for key in sorted(set(ours) | set(expected)):
            if ours.get(key) != expected.get(key):
                failures.append(f"{flag} {key}: ours {ours.get(key)}, git {expected.get(key)}")

    # The summary is what the rows add up to.
    want_status = {s: 0 for s in STATUSES}
    for r in rows:
        want_status[r[col["状態"]]] += 1
    got_status = {r[0]: int(r[1]) for r in statuses[1:-1]}
    if got_status != want_status or int(statuses[-1][1]) != len(rows):
        failures.append(f"{flag} statuses {statuses[1:]}, the rows give {want_status}")
    for k, kind in enumerate(KINDS):
        sums = [0] * 5
        for r in rows:
            for c in range(5):
                sums[c] += int(r[3 + 5 * k + c])
        got = [int(v) for v in kinds[1 + k][1:]]
        if kinds[1 + k][0] != kind or got != sums or got != [int(v) for v in totals[3 + 5 * k:8 + 5 * k]]:
            failures.append(f"{flag} lines {kind}: summary {kinds[1 + k]}, rows {sums}")
    # The old and new totals hold every line of each version: in total lines
    # (which no class change moves) the unchanged, changed and deleted lines,
    # and the unchanged, changed and added ones; the growth is their difference.
    same, changed, added, deleted = (int(totals[3 + 5 * k]) for k in (3, 1, 0, 2))
    want = {"旧": same + changed + deleted, "新": same + changed + added}
    got = {r[0]: [int(v) for v in r[1:]] for r in growth[1:]}
    if [r[0] for r in growth] != ["合計", "旧", "新", "増減"] or \
            got["旧"][0] != want["旧"] or got["新"][0] != want["新"] or \
            got["増減"] != [n - o for n, o in zip(got["新"], got["旧"])]:
        failures.append(f"{flag} totals {growth}, the rows give old {want['旧']}, new {want['新']}")
    settings = {r[0]: r[1] for r in facts[1:]}
    if settings.get("マスク") != "*.c;*.cpp;*.h" or \
            settings.get("移動の追跡") != ("する" if renames else "しない"):
        failures.append(f"{flag} facts {facts}")
    commits = {row[0]: row[2] for row in versions[1:]}
    for label, tag in (("旧", "v1"), ("新", "v2")):
        want = run(["git", "rev-parse", tag + "^{commit}"], repo, env).strip()
        if commits.get(label) != want:
            failures.append(f"{flag} {label} names commit {commits.get(label)}, {tag} is {want}")

    # The folders add up to the same totals; the root holds every file.
    folders = blocks(run(args + ["--by-folder"], repo, env))[0]
    if folders[-1][0] != "合計" or folders[-1][8:] != totals[3:]:
        failures.append(f"{flag} folders' totals {folders[-1]}, the files' {totals}")
    if folders[1][0] != "." or folders[1][1] != str(len(rows)):
        failures.append(f"{flag} first folder {folders[1][:2]}")
    return text, files_csv


def main():
    exe, folder = sys.argv[1], sys.argv[2]
    # The report's time fixed: the CSV and the workbook are made apart.
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=folder, SOURCE_DATE_EPOCH="1765841844")
    repo = os.path.join(folder, "repo")
    build(repo, env)
    failures = []
    report, files_csv = check(exe, repo, env, True, failures)
    check(exe, repo, env, False, failures)
    # The CSV as a save writes it: the files' table.
    with open(os.path.join(folder, "report.csv"), "w") as f:
        f.write(files_csv)
    # The same summary on the workbook's first sheet.
    workbook = os.path.join(folder, "report.xlsx")
    run([exe, "--diff", "-m", "*.c;*.cpp;*.h", "v1", "v2", "-f", "xlsx", "-o", workbook], repo, env)
    import openpyxl
    book = openpyxl.load_workbook(workbook)
    if book.sheetnames != ["集計", "フォルダ別", "ファイル別"]:
        failures.append(f"sheets {book.sheetnames}")
    else:
        sheet = [[("" if v is None else str(v)) for v in row] for row in book["集計"].iter_rows(values_only=True)]
        summary = [row for b in blocks(report)[:5] for row in b + [[]]][:-1]
        width = max(len(r) for r in summary)
        padded = [r + [""] * (width - len(r)) if r else [""] * width for r in summary]
        if [r[:width] for r in sheet] != padded:
            failures.append(f"集計 {sheet}, the CSV's summary {padded}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
