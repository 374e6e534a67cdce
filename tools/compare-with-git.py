#!/usr/bin/env python3
"""kwelt-count --diff beside git diff on the same two revisions.

    tools/compare-with-git.py [--kwelt-count PATH] [--masks LIST] REPO OLD NEW

Renames: the pairs kwelt-count follows (its JSON's old_path) against the R
lines of `git diff -M --name-status`, git limited to the files the masks
select, as kwelt-count is (with --listed: to the files kwelt-count listed,
where its choices, such as leaving out hidden folders, select fewer). Lines: kwelt-count's added and deleted lines (a
changed line is one of each, as git counts it) against the sums of
`git diff -M --minimal --numstat`, with the files whose numbers differ; for
those in both versions, GNU diff --minimal (an independent shortest edit
script) is asked which of the two it agrees with.

Exit status 0 when the rename pairs are the same, 1 when they differ, 2 when
a command fails. The line counts are shown, not judged: git's xdiff sets aside
lines that occur very often, so its edit script is not always the shortest.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

DEFAULT_MASKS = "*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc"


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.stderr.write("%s failed (%d): %s\n" % (" ".join(args), done.returncode,
                                                   done.stderr.decode(errors="replace")))
        sys.exit(2)
    return done.stdout


def ours(kwelt, repo, old, new, masks):
    out = run([kwelt, "--diff", old, new, "-m", masks, "-f", "json", "-o", "-"], repo)
    report = json.loads(out)
    pairs, lines, listed, before = set(), {}, [], {}
    for f in report["files"]:
        listed.append(f["path"])
        if "old_path" in f:
            pairs.add((f["old_path"], f["path"]))
            listed.append(f["old_path"])
        if f["status"] in ("changed", "moved-changed"):
            before[f["path"]] = f.get("old_path", f["path"])
        changed = f["changed"]["total"]
        lines[f["path"]] = (f["added"]["total"] + changed, f["deleted"]["total"] + changed)
    return pairs, lines, listed, before


def gnu_minimal(repo, old, new, old_path, new_path):
    """Added and deleted lines of GNU diff --minimal between the two blobs."""
    with tempfile.TemporaryDirectory() as scratch:
        a, b = os.path.join(scratch, "a"), os.path.join(scratch, "b")
        with open(a, "wb") as f:
            f.write(run(["git", "show", "%s:%s" % (old, old_path)], repo))
        with open(b, "wb") as f:
            f.write(run(["git", "show", "%s:%s" % (new, new_path)], repo))
        out = subprocess.run(["diff", "--minimal", "-a", a, b], stdout=subprocess.PIPE).stdout
    lines = out.split(b"\n")
    return (sum(1 for l in lines if l.startswith(b">")), sum(1 for l in lines if l.startswith(b"<")))


def gits(repo, old, new, specs, *options):
    literal = ["--literal-pathspecs"] if isinstance(specs, list) else []
    if not isinstance(specs, list):
        specs = [m for m in specs.split(";") if m]
    return run(["git", *literal, "diff", "-z", "-M", *options, old, new, "--", *specs], repo)


def git_pairs(repo, old, new, masks):
    fields = gits(repo, old, new, masks, "--name-status").split(b"\0")
    pairs, i = set(), 0
    while i < len(fields) and fields[i]:
        status = fields[i].decode()
        if status.startswith(("R", "C")):
            pairs.add((fields[i + 1].decode(errors="surrogateescape"),
                       fields[i + 2].decode(errors="surrogateescape")))
            i += 3
        else:
            i += 2
    return pairs


def git_lines(repo, old, new, masks):
    fields = gits(repo, old, new, masks, "--minimal", "--numstat").split(b"\0")
    lines, i = {}, 0
    while i < len(fields) and fields[i]:
        added, deleted, path = fields[i].split(b"\t", 2)
        if not path:  # a rename: the old and the new path follow
            path = fields[i + 2]
            i += 3
        else:
            i += 1
        counts = (int(added), int(deleted)) if added != b"-" else (0, 0)
        lines[path.decode(errors="surrogateescape")] = counts
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kwelt-count", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "kwelt-count"))
    parser.add_argument("--masks", default=DEFAULT_MASKS)
    parser.add_argument("-v", "--verbose", action="store_true",
                        help="every file whose numbers differ")
    parser.add_argument("--listed", action="store_true",
                        help="git limited to the files kwelt-count listed")
    parser.add_argument("repo")
    parser.add_argument("old")
    parser.add_argument("new")
    a = parser.parse_args()

    our_pairs, our_lines, listed, before = ours(os.path.abspath(a.kwelt_count), a.repo, a.old, a.new,
                                        a.masks)
    specs = sorted(set(listed)) if a.listed else a.masks
    their_pairs = git_pairs(a.repo, a.old, a.new, specs)
    print("renames: kwelt-count %d, git diff -M %d" % (len(our_pairs), len(their_pairs)))
    for old, new in sorted(our_pairs - their_pairs):
        print("  only kwelt-count: %s -> %s" % (old, new))
    for old, new in sorted(their_pairs - our_pairs):
        print("  only git:         %s -> %s" % (old, new))

    their_lines = git_lines(a.repo, a.old, a.new, specs)
    ours_sum = [sum(c[k] for c in our_lines.values()) for k in (0, 1)]
    theirs_sum = [sum(c[k] for c in their_lines.values()) for k in (0, 1)]
    print("lines added / deleted: kwelt-count %d / %d, git diff -M --minimal %d / %d" %
          (ours_sum[0], ours_sum[1], theirs_sum[0], theirs_sum[1]))
    differ = [p for p in sorted(set(our_lines) | set(their_lines))
              if our_lines.get(p, (0, 0)) != their_lines.get(p, (0, 0))]
    print("files whose numbers differ: %d" % len(differ))
    agrees = {"kwelt-count": 0, "git": 0, "neither": 0}
    for p in differ:
        line = "  %s: kwelt-count %s, git %s" % (p, our_lines.get(p), their_lines.get(p))
        if p in before and p in their_lines:
            gnu = gnu_minimal(a.repo, a.old, a.new, before[p], p)
            who = ("kwelt-count" if gnu == our_lines[p] else
                   "git" if gnu == their_lines[p] else "neither")
            agrees[who] += 1
            line += ", GNU diff --minimal %s" % (gnu,)
        if a.verbose:
            print(line)
    print("GNU diff --minimal agrees with: kwelt-count on %d, git on %d, neither on %d" %
          (agrees["kwelt-count"], agrees["git"], agrees["neither"]))
    return 0 if our_pairs == their_pairs else 1


if __name__ == "__main__":
    sys.exit(main())
