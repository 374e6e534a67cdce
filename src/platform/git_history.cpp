/*
 * Reads commits, trees and tags through a table of libgit2 functions loaded at run time, and
 * passes object ids between its methods as raw byte strings. A successful open comes first,
 * because the other methods use the repository pointer it sets without testing it. From there
 * firstParentChain yields commits with their tree ids, and two such ids given to compareTrees are
 * walked side by side into a list of changed files. An empty id stands for the empty tree
 * throughout, so a root commit or a folder present on one side needs no special case. Objects got
 * from libgit2 are freed by hand, which is why loops over them end through a flag rather than an
 * early return.
 */
#include "platform/git_history.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_set>

#include "platform/git_library.h"

namespace kwelt::platform {

namespace {

// The length is given explicitly because an id may contain zero bytes. The copy also stays valid
// after the libgit2 object that owns the id is freed, and callers count on that.
std::string rawId(const git_oid* id) {
    return std::string(reinterpret_cast<const char*>(id->id), GIT_OID_RAWSZ);
}

// Reads a full id's worth of bytes from the string whatever its size, so an empty id must be
// sorted out before, as lookupTree does.
git_oid oidOf(const GitLibrary& git, const std::string& raw) {
    git_oid oid;
    git.oid_fromraw(&oid, reinterpret_cast<const unsigned char*>(raw.data()));
    return oid;
}

// git's order of tree entries: names compared bytewise, a tree's name as if
// it ended in "/". Entries of two trees that compare equal are one path.
int compareEntries(const GitLibrary& git, const git_tree_entry* a, const git_tree_entry* b) {
    const char* na = git.tree_entry_name(a);
    const char* nb = git.tree_entry_name(b);
    const std::size_t la = std::strlen(na), lb = std::strlen(nb);
    const std::size_t common = la < lb ? la : lb;
    const int c = std::memcmp(na, nb, common);
    if (c != 0) return c;
    // The byte that decides when one name is a prefix of the other. For a folder "foo" beside a
    // file "foo.txt", the three common bytes match, then "/" (47) meets "." (46), so the folder
    // sorts after the file; a file "foo" would give 0 and sort before it. A file and a folder of
    // the same name therefore never compare equal.
    const auto next = [&git](const char* name, std::size_t length, std::size_t at,
                             const git_tree_entry* e) -> unsigned char {
        if (at < length) return static_cast<unsigned char>(name[at]);
        return git.tree_entry_type(e) == GIT_OBJECT_TREE ? '/' : '\0';
    };
    const unsigned char xa = next(na, la, common, a), xb = next(nb, lb, common, b);
    return xa < xb ? -1 : (xa > xb ? 1 : 0);
}

}  // namespace

// The state behind GitHistory: the function table, null with loadError filled when the library
// could not be loaded, and the open repository, which the destructor of GitHistory frees.
struct GitHistory::Impl {
    const GitLibrary* git = nullptr;
    std::string loadError;
    git_repository* repo = nullptr;

    // Bounds the recursion of both tree walks. The root is depth 0, so depth 1024 is still read
    // and 1025 is refused with an error instead of using up the stack.
    static constexpr std::size_t kMaxDepth = 1024;

    // An empty id succeeds with a null tree, which callers must take as a tree without entries. A
    // non-null tree belongs to the caller, who frees it.
    bool lookupTree(const std::string& raw, const std::string& where, git_tree*& tree,
                    std::string& error) {
        tree = nullptr;
        if (raw.empty()) return true;
        const git_oid oid = oidOf(*git, raw);
        if (git->tree_lookup(&tree, repo, &oid) == 0) return true;
        tree = nullptr;
        error = libgit2Error(*git, "cannot read the tree of '" + where + "' (" + hexId(raw) + ")");
        return false;
    }

    // Every blob below one side of a path present on that side only.
    bool one(const git_tree_entry* e, bool old, const std::string& path,
             std::vector<TreeChange>& changes, std::size_t depth, std::string& error) {
        const git_object_t type = git->tree_entry_type(e);
        const std::string id = rawId(git->tree_entry_id(e));
        if (type == GIT_OBJECT_BLOB) {
            // Git stores a link as a blob, so the entry's mode is what tells it from a file.
            const bool link = git->tree_entry_filemode(e) == GIT_FILEMODE_LINK;
            changes.push_back(old ? TreeChange{path, id, {}, link, false}
                                  : TreeChange{path, {}, id, false, link});
            return true;
        }
        // What remains besides blobs and trees is a submodule's commit, which is no file and adds
        // nothing.
        if (type != GIT_OBJECT_TREE) return true;
        // The other side is passed as empty, so each entry below comes back here. For a removed
        // folder "a" holding "b/c", the calls go through the prefixes "a/" and "a/b/" and record
        // "a/b/c" with its old id alone.
        return old ? walk(id, {}, path + "/", changes, depth + 1, error)
                   : walk({}, id, path + "/", changes, depth + 1, error);
    }

    // Merges the two sorted entry lists like a merge sort. With old entries a, b and new entries
    // b, c: a is smaller and recorded as removed, b meets b and both sides advance, then the old
    // side is used up and c is recorded as added. The prefix is either empty or ends in "/".
    bool walk(const std::string& oldId, const std::string& newId, const std::string& prefix,
              std::vector<TreeChange>& changes, std::size_t depth, std::string& error) {
        if (depth > kMaxDepth) {
            error = "the tree is nested more than " + std::to_string(kMaxDepth) +
                    " folders deep at '" + prefix + "'";
            return false;
        }
        const std::string where = prefix.empty() ? "/" : prefix.substr(0, prefix.size() - 1);
        git_tree* a = nullptr;
        git_tree* b = nullptr;
        if (!lookupTree(oldId, where, a, error)) return false;
        if (!lookupTree(newId, where, b, error)) {
            // The first tree is already open when the second cannot be read, so it must be freed
            // here.
            if (a != nullptr) git->tree_free(a);
            return false;
        }
        const std::size_t na = a != nullptr ? git->tree_entrycount(a) : 0;
        const std::size_t nb = b != nullptr ? git->tree_entrycount(b) : 0;
        std::size_t i = 0, j = 0;
        bool ok = true;
        while (ok && (i < na || j < nb)) {
            const git_tree_entry* ea = i < na ? git->tree_entry_byindex(a, i) : nullptr;
            const git_tree_entry* eb = j < nb ? git->tree_entry_byindex(b, j) : nullptr;
            // A side that has run out counts as the greater one, so the rest of the other side is
            // taken entry by entry.
            const int order = ea == nullptr ? 1 : eb == nullptr ? -1 : compareEntries(*git, ea, eb);
            if (order < 0) {
                ok = one(ea, true, prefix + git->tree_entry_name(ea), changes, depth, error);
                ++i;
                continue;
            }
            if (order > 0) {
                ok = one(eb, false, prefix + git->tree_entry_name(eb), changes, depth, error);
                ++j;
                continue;
            }
            ++i, ++j;
            const git_object_t ta = git->tree_entry_type(ea), tb = git->tree_entry_type(eb);
            const git_oid* ia = git->tree_entry_id(ea);
            const git_oid* ib = git->tree_entry_id(eb);
            const bool la = git->tree_entry_filemode(ea) == GIT_FILEMODE_LINK;
            const bool lb = git->tree_entry_filemode(eb) == GIT_FILEMODE_LINK;
            // Equal ids mean equal contents, so a whole unchanged subtree is skipped here without
            // being read. The link flag is compared as well because the mode is not part of a
            // blob's id; a change of the executable bit alone counts as no change.
            if (ta == tb && la == lb && std::memcmp(ia->id, ib->id, GIT_OID_RAWSZ) == 0) continue;
            const std::string path = prefix + git->tree_entry_name(ea);
            // Entries that compare equal are either both trees or both not. The last branch is
            // thus left with a blob against a submodule, or two submodules at different commits,
            // and the latter records nothing.
            if (ta == GIT_OBJECT_TREE && tb == GIT_OBJECT_TREE) {
                ok = walk(rawId(ia), rawId(ib), path + "/", changes, depth + 1, error);
            } else if (ta == GIT_OBJECT_BLOB && tb == GIT_OBJECT_BLOB) {
                changes.push_back({path, rawId(ia), rawId(ib), la, lb});
            } else {
                // A file that became a submodule, or back.
                ok = one(ea, true, path, changes, depth, error) &&
                     one(eb, false, path, changes, depth, error);
            }
        }
        // The entries and their ids point into these trees, so the trees stay open until the loop
        // and its recursive calls are done.
        if (a != nullptr) git->tree_free(a);
        if (b != nullptr) git->tree_free(b);
        return ok;
    }

    // The commits a shallow clone holds without their parents.
    std::unordered_set<std::string> shallowCommits() const {
        std::unordered_set<std::string> ids;
        // A repository that is not shallow has no such file; the stream then fails on the first
        // read and the set stays empty.
        std::ifstream file(std::string(git->repository_path(repo)) + "shallow");
        std::string line;
        while (std::getline(file, line)) {
            // Shorter lines cannot hold an id. Of a longer line just the leading digits are read,
            // so a trailing carriage return does no harm.
            if (line.size() < GIT_OID_HEXSZ) continue;
            std::string raw(GIT_OID_RAWSZ, '\0');
            bool good = true;
            for (std::size_t k = 0; k < GIT_OID_RAWSZ && good; ++k) {
                auto nibble = [&good](char c) {
                    if (c >= '0' && c <= '9') return c - '0';
                    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                    good = false;
                    return 0;
                };
                // Two digits make one byte: "a3" gives 10 * 16 + 3 = 163. Any other character,
                // capital letters included, clears the flag and the line is dropped.
                raw[k] = static_cast<char>(nibble(line[2 * k]) * 16 + nibble(line[2 * k + 1]));
            }
            if (good) ids.insert(raw);
        }
        return ids;
    }

    // Every commit `from` reaches by any parent, `from` included, into
    // `reached`; `stop` is asked before each commit is read. A shallow
    // history's last commits have no parents to read. libgit2's revision walk
    // is not used: it ends without a word at a commit it cannot read, and
    // leaks what it had read of it.
    bool reachable(const std::string& from, const std::string& revision,
                   const std::unordered_set<std::string>& shallow,
                   const std::function<bool()>& stop, std::unordered_set<std::string>& reached,
                   bool& stopped, std::string& error) {
        // An explicit stack, so a long history does not deepen the call stack. A commit is put
        // into the reached set before it is pushed, so one that several merges lead to is pushed
        // once.
        std::vector<std::string> pending{from};
        reached.insert(from);
        while (!pending.empty()) {
            if (stop && stop()) {
                // Being stopped is a success with an incomplete set, so the caller must look at
                // this flag before relying on the set.
                stopped = true;
                return true;
            }
            const std::string id = std::move(pending.back());
            pending.pop_back();
            // The commit itself is already in the reached set; it is left unread because its
            // parents are not in the repository.
            if (shallow.count(id) != 0) continue;
            const git_oid oid = oidOf(*git, id);
            git_commit* commit = nullptr;
            if (git->commit_lookup(&commit, repo, &oid) != 0) {
                error = libgit2Error(
                    *git, "cannot read commit " + hexId(id) + ", reached from '" + revision + "'");
                return false;
            }
            for (unsigned k = 0, n = git->commit_parentcount(commit); k < n; ++k) {
                std::string parent = rawId(git->commit_parent_id(commit, k));
                if (reached.insert(parent).second) pending.push_back(std::move(parent));
            }
            git->commit_free(commit);
        }
        return true;
    }

    // The revision may name an annotated tag, so the object found is peeled to its commit; a tree
    // or a blob cannot be peeled that far and is refused. The named object and the peeled one are
    // freed separately.
    bool resolveCommit(const std::string& revision, std::string& id, std::string& error) {
        git_object* named = nullptr;
        git_object* commit = nullptr;
        if (const int status = git->revparse_single(&named, repo, revision.c_str()); status != 0) {
            error = revisionError(*git, status, revision);
            return false;
        }
        const bool peeled = git->object_peel(&commit, named, GIT_OBJECT_COMMIT) == 0;
        git->object_free(named);
        if (!peeled) {
            error = libgit2Error(*git, "'" + revision + "' names no commit");
            return false;
        }
        id = rawId(git->commit_id(reinterpret_cast<git_commit*>(commit)));
        git->object_free(commit);
        return true;
    }
};

// Construction succeeds even without the library; the reason is kept and handed out by open.
GitHistory::GitHistory() : impl_(std::make_unique<Impl>()) {
    impl_->git = gitLibrary(impl_->loadError);
}

// Defined here, where Impl is complete, as the unique_ptr to it requires. The repository is freed
// through the same function table that opened it.
GitHistory::~GitHistory() {
    if (impl_->git != nullptr && impl_->repo != nullptr) impl_->git->repository_free(impl_->repo);
}

bool GitHistory::open(const std::string& folder, std::string& error) {
    if (impl_->git == nullptr) {
        error = impl_->loadError;
        return false;
    }
    impl_->repo = openRepository(*impl_->git, folder, error);
    return impl_->repo != nullptr;
}

std::string GitHistory::workTree() const {
    const char* workdir = impl_->git->repository_workdir(impl_->repo);
    std::string top = workdir != nullptr ? workdir : "";
    // "/work/repo/" becomes "/work/repo", while the root folder "/" is kept as it is.
    if (top.size() > 1 && top.back() == '/') top.pop_back();
    return top;
}

std::string GitHistory::gitFolder() const { return impl_->git->repository_path(impl_->repo); }

// Collects what the hidden revision reaches first, then follows first parents from the tip until a
// hidden commit, an old date, the shallow end or a root. With a chain C3, C2, C1 and C1 hidden, C3
// and C2 are collected, C1 becomes the base, and the result lists C2, C3. A tip that is itself
// hidden gives no commits and is the base.
bool GitHistory::firstParentChain(const std::string& tip, const std::string& hide,
                                  std::int64_t notBefore, const std::function<bool()>& stop,
                                  FirstParentChain& chain, std::string& error) {
    chain = FirstParentChain{};
    const GitLibrary& git = *impl_->git;
    std::string id;
    if (!impl_->resolveCommit(tip, id, error)) return false;
    const std::unordered_set<std::string> shallow = impl_->shallowCommits();
    std::unordered_set<std::string> hidden;
    if (!hide.empty()) {
        std::string hideId;
        if (!impl_->resolveCommit(hide, hideId, error)) return false;
        if (!impl_->reachable(hideId, hide, shallow, stop, hidden, chain.stopped, error))
            return false;
        // With the hidden set incomplete, commits that should be left out could slip into the
        // chain, so it is returned empty.
        if (chain.stopped) return true;
    }

    std::vector<HistoryCommit> newestFirst;
    // Each commit's id is its contents' hash, so no commit can name a later
    // one as its parent; a damaged object can, and the walk must not follow
    // it round for ever.
    std::unordered_set<std::string> walked;
    for (;;) {
        if (stop && stop()) {
            chain.stopped = true;
            break;
        }
        const git_oid oid = oidOf(git, id);
        git_commit* commit = nullptr;
        if (git.commit_lookup(&commit, impl_->repo, &oid) != 0) {
            error = libgit2Error(git, "cannot read commit " + hexId(id) +
                                          (newestFirst.empty() ? std::string()
                                                               : ", the first parent of " +
                                                                     hexId(newestFirst.back().id)));
            return false;
        }
        HistoryCommit c;
        c.id = id;
        c.tree = rawId(git.commit_tree_id(commit));
        c.time = static_cast<std::int64_t>(git.commit_time(commit));
        const unsigned parents = git.commit_parentcount(commit);
        c.merge = parents > 1;
        // The parent's id is copied before the commit that owns it is freed.
        const std::string parent = parents > 0 ? rawId(git.commit_parent_id(commit, 0)) : "";
        git.commit_free(commit);
        // Tested before the commit is stored, so the base is never among the commits. A commit
        // dated exactly at the limit is kept, and nothing behind the first older one is looked at,
        // even if its date is later.
        if (hidden.count(id) != 0 || c.time < notBefore) {
            chain.base = std::move(c);
            break;
        }
        const bool shallowHere = shallow.count(id) != 0;
        walked.insert(id);
        newestFirst.push_back(std::move(c));
        // The commit still names its parent, but looking that up would fail. The base keeps its
        // empty id here.
        if (shallowHere) {
            chain.shallowEnd = hexId(id);
            break;
        }
        // At a root the base stays empty, and its empty tree id makes compareTrees report each
        // file of the first commit as added.
        if (parent.empty()) break;
        if (walked.count(parent) != 0) {
            error = "commit " + hexId(id) + " names " +
                    (parent == id ? "itself" : hexId(parent) + ", a later commit of its chain,") +
                    " as its first parent: the history loops (a damaged object; git fsck checks "
                    "the repository)";
            return false;
        }
        id = parent;
    }
    // Turns the walk's order into oldest first. A stopped walk passes here too, so it hands out
    // the newest commits it had read, without a base.
    chain.commits.assign(newestFirst.rbegin(), newestFirst.rend());
    return true;
}

std::vector<std::string> GitHistory::replacementsNotFollowed() {
    const GitLibrary& git = *impl_->git;
    std::vector<std::string> found;
    // The variable turns replace refs off by being set at all, even to an empty value.
    bool useReplaceRefs = std::getenv("GIT_NO_REPLACE_OBJECTS") == nullptr;
    git_config* config = nullptr;
    if (useReplaceRefs && git.repository_config_snapshot(&config, impl_->repo) == 0) {
        // Stays 1 when the key is missing or cannot be read, so replace refs count as in use
        // unless the configuration says otherwise.
        int use = 1;
        if (git.config_get_bool(&use, config, "core.useReplaceRefs") == 0 && use == 0)
            useReplaceRefs = false;
        git.config_free(config);
    }
    if (useReplaceRefs) {
        const char* base = std::getenv("GIT_REPLACE_REF_BASE");
        std::string where = base != nullptr && *base != '\0' ? base : "refs/replace/";
        if (where.back() != '/') where += '/';
        git_reference_iterator* it = nullptr;
        if (git.reference_iterator_glob_new(&it, impl_->repo, (where + "*").c_str()) == 0) {
            git_reference* ref = nullptr;
            // One reference is enough to report the place, so the iterator is not read further.
            if (git.reference_next(&ref, it) == 0) {
                found.push_back(where + " holds replacements (git replace)");
                git.reference_free(ref);
            }
            git.reference_iterator_free(it);
        }
    }
    // git reads grafts whatever turns replace refs off; blank lines and
    // comments graft nothing.
    const char* graftFile = std::getenv("GIT_GRAFT_FILE");
    // The common folder is the one linked work trees share, so grafts are looked for there and not
    // in a work tree's own git folder.
    std::string common = git.repository_commondir(impl_->repo) != nullptr
                             ? git.repository_commondir(impl_->repo)
                             : "";
    if (!common.empty() && common.back() != '/') common += '/';
    const std::string grafts = graftFile != nullptr && *graftFile != '\0' ? graftFile
                               : !common.empty()                          ? common + "info/grafts"
                                                                          : std::string();
    std::ifstream file(grafts);
    std::string line;
    // A missing file ends the loop at once. The first line that is neither blank nor a comment
    // settles the answer.
    while (!grafts.empty() && std::getline(file, line)) {
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        found.push_back((graftFile != nullptr && *graftFile != '\0' ? grafts : "info/grafts") +
                        " holds grafts");
        break;
    }
    return found;
}

// Adds to the map without clearing it, keyed by the raw id of the commit each tag finally leads
// to. On failure the map may already hold some tags.
bool GitHistory::tagsByCommit(std::unordered_map<std::string, std::vector<std::string>>& tags,
                              std::string& error) {
    const GitLibrary& git = *impl_->git;
    git_reference_iterator* it = nullptr;
    if (git.reference_iterator_new(&it, impl_->repo) != 0) {
        error = libgit2Error(git, "cannot read the tags");
        return false;
    }
    git_reference* ref = nullptr;
    // Holds the id of the next object in a chain of tags. It lives outside the loops because the
    // id pointer refers to it after the tag it came from is freed.
    git_oid target{};
    bool read = true;
    while (read && git.reference_next(&ref, it) == 0) {
        // Followed object by object rather than by reference_peel, whose
        // failure says "cannot peel" whatever happened: a tag whose object
        // cannot be read is named, never left out of the rows in silence.
        // A tag of a tree or a blob tags no commit.
        const git_oid* id = git.reference_is_tag(ref) != 0 ? git.reference_target(ref) : nullptr;
        // One round per object: a lightweight tag takes one round, an annotated tag of a commit
        // two. The depth is tested before the lookup, so after 65 objects the tag is refused
        // instead of being followed further.
        for (int depth = 0; id != nullptr && read; ++depth) {
            git_object* object = nullptr;
            if (depth > 64 || git.object_lookup(&object, impl_->repo, id, GIT_OBJECT_ANY) != 0) {
                error = depth > 64
                            ? "tag '" + std::string(git.reference_shorthand(ref)) +
                                  "' leads through more than 64 tags"
                            : libgit2Error(git, "cannot read tag '" +
                                                    std::string(git.reference_shorthand(ref)) +
                                                    "' (" + hexId(rawId(id)) + ")");
                read = false;
                break;
            }
            const git_object_t type = git.object_type(object);
            // Cleared so that the loop ends after a commit, a tree or a blob; only a tag object
            // sets it again.
            id = nullptr;
            if (type == GIT_OBJECT_COMMIT) {
                tags[rawId(git.commit_id(reinterpret_cast<git_commit*>(object)))].push_back(
                    git.reference_shorthand(ref));
            } else if (type == GIT_OBJECT_TAG) {
                // The target's id lies inside the tag object, so it is copied before that object
                // is freed. The pointer is then set to null to keep the common free below from
                // releasing it twice.
                git_oid next = *git.tag_target_id(reinterpret_cast<git_tag*>(object));
                git.object_free(object);
                object = nullptr;
                target = next;
                id = &target;
            }
            if (object != nullptr) git.object_free(object);
        }
        // Freed last, because the first id and the name used in the messages belong to the
        // reference.
        git.reference_free(ref);
    }
    git.reference_iterator_free(it);
    return read;
}

bool GitHistory::compareTrees(const std::string& oldTree, const std::string& newTree,
                              std::vector<TreeChange>& changes, std::string& error) {
    // Equal ids need no reading, which also covers two empty ones. When the walk fails, changes
    // found up to then stay in the list.
    if (oldTree == newTree) return true;
    return impl_->walk(oldTree, newTree, "", changes, 0, error);
}
bool GitHistory::submodules(
    const std::string& tree,
    const std::function<bool(std::string_view name, std::string_view path)>& enter,
    std::vector<std::string>& paths, std::string& error) {
    // Trees read whole and found to hold no submodule, by raw id: a tree
    // shared at many places (ten entries a level, nine levels) is read once.
    std::unordered_set<std::string> without;
    // One buffer shared by all levels of the recursion: each level appends an entry's name and
    // cuts the buffer back to its own length before the next one.
    std::string path;
    const GitLibrary& git = *impl_->git;
    // Whether the tree holds no submodule anywhere (all of it read).
    std::function<bool(const std::string&, std::size_t, bool&)> walk =
        [&](const std::string& id, std::size_t depth, bool& none) {
            none = true;
            if (depth > Impl::kMaxDepth) {
                error = "the tree is nested more than " + std::to_string(Impl::kMaxDepth) +
                        " folders deep at '" + path + "'";
                return false;
            }
            git_tree* t = nullptr;
            if (!impl_->lookupTree(id, path.empty() ? "/" : path, t, error)) return false;
            const std::size_t at = path.size();
            bool ok = true;
            for (std::size_t i = 0; ok && t != nullptr && i < git.tree_entrycount(t); ++i) {
                const git_tree_entry* e = git.tree_entry_byindex(t, i);
                const git_object_t type = git.tree_entry_type(e);
                if (type != GIT_OBJECT_TREE && type != GIT_OBJECT_COMMIT) continue;
                const std::string sub = rawId(git.tree_entry_id(e));
                // A tree known to hold no submodule is passed over before the caller's filter is
                // asked about it.
                if (type == GIT_OBJECT_TREE && without.count(sub) != 0) continue;
                const char* name = git.tree_entry_name(e);
                // Drops the previous sibling's name: with "lib" as the folder, "lib/zlib" is cut
                // back to "lib" before the next name is added.
                path.resize(at);
                if (at > 0) path += '/';
                path += name;
                if (!enter(name, path)) {
                    // The filter may answer differently for the same tree at another path, so a
                    // tree with a refused part must not be remembered as empty of submodules.
                    none = false;  // not read whole: nothing known of it
                    continue;
                }
                if (type == GIT_OBJECT_COMMIT) {
                    paths.push_back(path);
                    none = false;
                    continue;
                }
                bool subNone = true;
                ok = walk(sub, depth + 1, subNone);
                if (subNone) without.insert(sub);
                // One submodule or refused entry anywhere below carries up to each enclosing tree,
                // so none of those is remembered either.
                none = none && subNone;
            }
            // The caller's own path is restored before returning to it.
            path.resize(at);
            if (t != nullptr) git.tree_free(t);
            return ok;
        };
    bool none = true;
    return walk(tree, 0, none);
}

std::string hexId(std::string_view raw) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(raw.size() * 2);
    for (const char c : raw) {
        // Plain char may be signed, and a byte above 127 would then give a negative index. The
        // byte 0xa3 gives digit 10, "a", then digit 3, "3".
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

}  // namespace kwelt::platform
