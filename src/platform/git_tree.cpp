#include "platform/git_tree.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "platform/directory_search.h"
#include "platform/git_library.h"
#include "platform/git_loose_objects.h"

namespace kwelt::platform {

namespace {}  // namespace

struct GitRepository::Impl {
    // A listed file's id as libgit2 takes it; false, with the reason, when no
    // repository is open.
    bool objectId(const std::string& id, git_oid& oid, std::string& error) const {
        if (repo == nullptr) {
            error = git == nullptr ? loadError : "no repository is open";
            return false;
        }
        // A listed link that leads to no file holds the reason instead.
        if (!namesObject(id)) {
            error = id;
            return false;
        }
        git->oid_fromraw(&oid, reinterpret_cast<const unsigned char*>(id.data()));
        return true;
    }

    // Why `revision` gave no object (libgit2's `status`): a damaged pack is
    // not an unknown name, and a damaged object is no name at all.
    std::string revisionError(int status, const std::string& revision) const {
        return git != nullptr ? platform::revisionError(*git, status, revision)
                              : "unknown revision '" + revision + "'";
    }

    const GitLibrary* git = nullptr;
    std::string loadError;
    git_repository* repo = nullptr;
    std::vector<std::string> looseFolders;  // found on the first streamed read
};

namespace {

// Linux's bound on the links one path may pass through (MAXSYMLINKS).
constexpr unsigned kMostLinksFollowed = 40;
// The longest target a link on Linux can hold (PATH_MAX less its NUL).
constexpr std::size_t kLongestLinkText = 4095;

// A tree nested deeper than this is no source tree; recursion stays bounded
// and the message says where.
constexpr std::size_t kMaxDepth = 1024;

bool isLink(const GitLibrary& git, const git_tree_entry* e) {
    return git.tree_entry_filemode(e) == GIT_FILEMODE_LINK;
}

std::string joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty()) path += '/';
    path += name;
    return path;
}

// Whether `inner` is `outer` or lies below it (paths from the commit's root,
// "" being the root itself).
bool within(std::string_view inner, std::string_view outer) {
    if (outer.empty() || inner == outer) return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

// Whether the walk (depth first, each folder's entries in the search's name
// order) enters the folder `a` before it reaches `b` (paths in the listing):
// `a` is `b` or above it, or at the first name where they part, its name
// comes first.
bool walkedBefore(std::string_view a, std::string_view b) {
    for (std::size_t ia = 0, ib = 0;;) {
        const std::size_t ea = a.find('/', ia);
        const std::size_t eb = b.find('/', ib);
        const std::string_view na = a.substr(ia, ea == std::string_view::npos ? ea : ea - ia);
        const std::string_view nb = b.substr(ib, eb == std::string_view::npos ? eb : eb - ib);
        if (na != nb) return namesInSearchOrder(na, nb);
        if (ea == std::string_view::npos) return true;
        if (eb == std::string_view::npos) return false;
        ia = ea + 1;
        ib = eb + 1;
    }
}

// What a link leads to inside the commit.
struct Target {
    enum class Kind { file, folder, empty, nothing };
    Kind kind = Kind::nothing;
    git_oid id{};       // a file's blob, a folder's tree
    std::string place;  // a folder's path from the commit's root
    // Nothing: why, as a listed file's id holds it; each reason below is
    // longer than an id's 20 bytes, so none is taken for one.
    std::string why;
};

// One listing of a tree: every file, links followed as a checkout's walk
// follows them. The walk keeps its place as one buffer grown and cut back
// (and, below a link, the place of the folder it reads), so memory is linear
// in the depth; only folders entered through links are remembered, to bound
// how often each is entered.
class TreeLister {
public:
    TreeLister(const GitLibrary& git, git_repository* repo, const git_tree* top, std::string base,
               const GitRepository::Enter& enter, const GitRepository::Links& links,
               std::uint64_t mostPaths)
        : git_(git),
          repo_(repo),
          top_(top),
          base_(std::move(base)),
          enter_(enter),
          links_(links),
          mostPaths_(mostPaths) {
        if (links_.only != nullptr)
            for (const std::string& link : *links_.only) {
                only_.insert(link);
                for (std::size_t slash = link.find('/'); slash != std::string::npos;
                     slash = link.find('/', slash + 1))
                    onTheWay_.insert(link.substr(0, slash));
            }
    }

    // With `files` null it only counts, so a tree past the bound is refused
    // before anything is kept of it.
    bool list(git_tree* tree, std::vector<GitRepository::File>* files, std::string& error) {
        files_ = files;
        listed_ = 0;
        visits_.clear();
        linkPlaces_.clear();
        path_.clear();
        place_ = base_;
        return expand(tree, 0, 0, error);
    }

    std::uint64_t listed() const { return listed_; }

private:
    bool tooMany(const std::string& path, std::string& error) {
        if (++listed_ <= mostPaths_) return false;
        error = "the tree holds more than " + std::to_string(mostPaths_) +
                " files and folders (trees shared by id count again at every place); "
                "refused at '" +
                path + "'";
        return true;
    }

    bool file(const std::string& id, std::string& error) {
        if (tooMany(path_, error)) return false;
        if (files_ != nullptr) files_->push_back({path_, id});
        return true;
    }

    // The entries of `tree` in the search's name order: the order in which
    // a walk of the checkout meets its folders decides which links to a
    // folder entered too often are cut.
    std::vector<std::size_t> inSearchOrder(git_tree* tree) const {
        std::vector<std::size_t> order(git_.tree_entrycount(tree));
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return namesInSearchOrder(git_.tree_entry_name(git_.tree_entry_byindex(tree, a)),
                                      git_.tree_entry_name(git_.tree_entry_byindex(tree, b)));
        });
        return order;
    }

    // Walks `tree`, whose place is path_ ("" or ending in '/') in the
    // listing and place_ in the commit. `throughLinks`: how many links the
    // walk followed to get here. False with a reason naming the subtree that
    // cannot be read: a tree missing from the repository must not make its
    // files vanish from one side of a diff without a word.
    bool expand(git_tree* tree, std::size_t depth, unsigned throughLinks, std::string& error) {
        const std::size_t at = path_.size();
        const std::size_t placeAt = place_.size();
        for (std::size_t i : inSearchOrder(tree)) {
            const git_tree_entry* e = git_.tree_entry_byindex(tree, i);
            const git_object_t type = git_.tree_entry_type(e);
            if (type != GIT_OBJECT_BLOB && type != GIT_OBJECT_TREE && type != GIT_OBJECT_COMMIT)
                continue;
            const char* name = git_.tree_entry_name(e);
            path_.resize(at);
            path_ += name;
            place_.resize(placeAt);
            // Outside the links asked for, only the folders on the way to
            // them are read.
            const bool all = links_.only == nullptr || throughLinks > 0;
            if (type == GIT_OBJECT_COMMIT) {
                if (all && files_ != nullptr && links_.submodules != nullptr && enter_ &&
                    enter_(name, path_))
                    links_.submodules->push_back(path_);
                continue;
            }
            if (type == GIT_OBJECT_TREE) {
                if (!all && onTheWay_.count(path_) == 0) continue;
                if (!place_.empty()) place_ += '/';
                place_ += name;
                if (!folder(name, *git_.tree_entry_id(e), false, depth, throughLinks, error))
                    return false;
                continue;
            }
            if (!isLink(git_, e)) {
                if (all &&
                    !file(std::string(reinterpret_cast<const char*>(git_.tree_entry_id(e)->id),
                                      GIT_OID_RAWSZ),
                          error))
                    return false;
                continue;
            }
            if (!all && only_.count(path_) == 0) continue;
            const Target& target = resolve(joined(place_, name), *git_.tree_entry_id(e));
            switch (target.kind) {
                case Target::Kind::file:
                    if (!file(
                            std::string(reinterpret_cast<const char*>(target.id.id), GIT_OID_RAWSZ),
                            error))
                        return false;
                    break;
                case Target::Kind::nothing:
                    if (!file(target.why, error)) return false;
                    break;
                case Target::Kind::folder: {
                    // The folder's own place, kept while the walk reads it.
                    const git_oid id = target.id;
                    std::string saved = std::move(place_);
                    place_ = target.place;
                    const bool read = folder(name, id, true, depth, throughLinks, error);
                    place_ = std::move(saved);
                    if (!read) return false;
                    break;
                }
                case Target::Kind::empty: break;
            }
        }
        path_.resize(at);
        place_.resize(placeAt);
        return true;
    }

    // The folder at path_ (its place in the commit is place_), entered when
    // the walk enters it.
    bool folder(const char* name, const git_oid& id, bool link, std::size_t depth,
                unsigned throughLinks, std::string& error) {
        if (link && !links_.enterFolders) return true;
        if (!enter_ || !enter_(name, path_)) return true;
        const unsigned below = throughLinks + (link ? 1 : 0);
        if (link && throughLinks == 0) realAbove_ = parentPlace();
        // Without a link on the way a folder is met once, at its own place.
        if (below > 0 && isOpenAbove(place_)) return true;
        // How often the walk of the checkout would have entered this folder
        // by now: through the links met so far, and at its own place when
        // the walk has passed it. Only folders entered through links are
        // remembered.
        const auto seen = visits_.find(place_);
        unsigned before = seen == visits_.end() ? 0 : seen->second;
        if (below > 0 && ownPlacePassed(place_)) ++before;
        if (before >= links_.mostVisits) {
            if (files_ != nullptr && links_.cut != nullptr) links_.cut->push_back(path_);
            return true;
        }
        if (below > 0) ++visits_[place_];
        if (tooMany(path_ + "/", error)) return false;
        if (depth >= kMaxDepth) {
            error = "the tree is nested more than " + std::to_string(kMaxDepth) +
                    " folders deep at '" + path_ + "'";
            return false;
        }
        git_tree* sub = nullptr;
        if (git_.tree_lookup(&sub, repo_, &id) != 0) {
            char hex[GIT_OID_HEXSZ + 1];
            git_.oid_tostr(hex, sizeof hex, &id);
            error = libgit2Error(git_, "cannot read the tree of '" + path_ + "' (" + hex + ")");
            return false;
        }
        if (below > 0) linkPlaces_.push_back(place_);
        path_ += '/';
        const bool read = expand(sub, depth + 1, below, error);
        if (below > 0) linkPlaces_.pop_back();
        git_.tree_free(sub);
        return read;
    }

    // The place of the folder holding the entry at place_ (at the depth
    // where the first link on the way was met, that is every folder above).
    std::string parentPlace() const {
        const std::size_t slash = path_.rfind('/');
        const std::string folderPath = slash == std::string::npos ? "" : path_.substr(0, slash);
        return folderPath.empty() ? base_ : joined(base_, folderPath);
    }

    // Whether the folder at `place` is being walked further up: a link back
    // to it would walk it inside itself.
    bool isOpenAbove(const std::string& place) const {
        if (within(realAbove_, place) && within(place, base_)) return true;
        return std::find(linkPlaces_.begin(), linkPlaces_.end(), place) != linkPlaces_.end();
    }

    // Whether the walk has entered the folder at `place` at its own place
    // before reaching path_: every folder on the way is entered, and it
    // comes first in the walk's order.
    bool ownPlacePassed(const std::string& place) const {
        if (!within(place, base_)) return false;
        const std::string_view relative = std::string_view(place).substr(
            std::min(place.size(), base_.empty() ? 0 : base_.size() + 1));
        if (relative.empty()) return true;
        if (!enter_) return false;
        for (std::size_t start = 0;;) {
            const std::size_t slash = relative.find('/', start);
            const std::string_view upTo = relative.substr(0, slash);
            if (!enter_(upTo.substr(start), upTo)) return false;
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        return walkedBefore(relative, path_);
    }

    // ---- following links ----------------------------------------------------

    const Target& resolve(const std::string& place, const git_oid& id) {
        const auto found = resolved_.find(place);
        if (found != resolved_.end()) return found->second;
        const std::size_t slash = place.rfind('/');
        Target target = follow(slash == std::string::npos ? "" : place.substr(0, slash), id);
        return resolved_.emplace(place, std::move(target)).first->second;
    }

    // The text of the link blob `id`; false with the reason.
    bool linkText(const git_oid& id, std::string& text, std::string& why) const {
        git_blob* blob = nullptr;
        if (git_.blob_lookup(&blob, repo_, &id) != 0) {
            why = libgit2Error(git_, "a symbolic link that cannot be read");
            return false;
        }
        const auto size = static_cast<std::size_t>(git_.blob_rawsize(blob));
        if (size <= kLongestLinkText)
            text.assign(static_cast<const char*>(git_.blob_rawcontent(blob)), size);
        git_.blob_free(blob);
        if (size > kLongestLinkText) {
            why = "a symbolic link longer than a path can be";
            return false;
        }
        if (text.empty() || text.find('\0') != std::string::npos) {
            why = "a symbolic link to no path";
            return false;
        }
        return true;
    }

    // Where the link `id` in the folder at `folder` leads, step by step as
    // the system follows a path: each name looked up in the folder reached
    // so far, a link's text put in place of its name.
    Target follow(const std::string& folder, const git_oid& id) {
        Target target;
        std::string text;
        if (!linkText(id, text, target.why)) return target;
        const std::string first = text;
        auto nothing = [&](const std::string& why) {
            target.kind = Target::Kind::nothing;
            target.why = "a symbolic link to '" + first + "': " + why;
            return target;
        };
        // The folders from the root to where the walk is, with their trees.
        std::vector<std::string> names;
        std::vector<git_tree*> trees{const_cast<git_tree*>(top_)};
        struct Free {
            const GitLibrary& git;
            std::vector<git_tree*>& trees;
            ~Free() {
                for (std::size_t i = 1; i < trees.size(); ++i) git.tree_free(trees[i]);
            }
        } free{git_, trees};
        auto down = [&](const git_oid& tree, std::string name) {
            git_tree* sub = nullptr;
            if (git_.tree_lookup(&sub, repo_, &tree) != 0) return false;
            trees.push_back(sub);
            names.push_back(std::move(name));
            return true;
        };
        std::deque<std::string> pending;
        auto take = [&pending](const std::string& path) {
            std::vector<std::string> parts;
            for (std::size_t start = 0;;) {
                const std::size_t slash = path.find('/', start);
                parts.push_back(path.substr(start, slash - start));
                if (slash == std::string::npos) break;
                start = slash + 1;
            }
            pending.insert(pending.begin(), parts.begin(), parts.end());
        };
        take(folder);
        // The link's own folder is known to be there.
        while (!pending.empty()) {
            const std::string name = std::move(pending.front());
            pending.pop_front();
            if (name.empty()) continue;
            const git_tree_entry* e = git_.tree_entry_byname(trees.back(), name.c_str());
            if (e == nullptr || !down(*git_.tree_entry_id(e), name))
                return nothing("its folder cannot be read");
        }
        if (text[0] == '/') return nothing("a path outside the revision");
        take(text);
        unsigned links = 1;
        while (!pending.empty()) {
            const std::string name = std::move(pending.front());
            pending.pop_front();
            if (name.empty() || name == ".") continue;
            if (name == "..") {
                if (names.empty()) return nothing("leads out of the revision");
                names.pop_back();
                git_.tree_free(trees.back());
                trees.pop_back();
                continue;
            }
            const git_tree_entry* e = git_.tree_entry_byname(trees.back(), name.c_str());
            if (e == nullptr) return nothing("no such file in the revision");
            const git_object_t type = git_.tree_entry_type(e);
            if (type == GIT_OBJECT_TREE) {
                if (!down(*git_.tree_entry_id(e), name))
                    return nothing("its folder cannot be read");
                continue;
            }
            const bool rest = std::any_of(pending.begin(), pending.end(), [](const std::string& n) {
                return !n.empty() && n != ".";
            });
            if (type == GIT_OBJECT_COMMIT) {
                // A submodule: a folder of another repository's files.
                if (rest) return nothing("a file of a submodule");
                target.kind = Target::Kind::empty;
                return target;
            }
            if (type != GIT_OBJECT_BLOB) return nothing("no such file in the revision");
            if (isLink(git_, e)) {
                if (++links > kMostLinksFollowed)
                    return nothing("too many levels of symbolic links");
                std::string next;
                std::string why;
                if (!linkText(*git_.tree_entry_id(e), next, why)) return nothing(why);
                if (next[0] == '/') return nothing("a path outside the revision");
                take(next);
                continue;
            }
            // A file: nothing may follow it, not even a "/".
            if (!pending.empty()) return nothing("not a folder");
            target.kind = Target::Kind::file;
            target.id = *git_.tree_entry_id(e);
            return target;
        }
        target.kind = Target::Kind::folder;
        target.id = *git_.tree_id(trees.back());
        for (const std::string& name : names) target.place = joined(target.place, name);
        return target;
    }

    const GitLibrary& git_;
    git_repository* repo_;
    const git_tree* top_;  // the commit's root tree
    std::string base_;     // the listed tree's place in it
    const GitRepository::Enter& enter_;
    const GitRepository::Links& links_;
    std::uint64_t mostPaths_;
    std::unordered_set<std::string> only_, onTheWay_;

    std::vector<GitRepository::File>* files_ = nullptr;
    std::uint64_t listed_ = 0;
    std::string path_;   // the walk's place in the listing
    std::string place_;  // and in the commit
    // Below the first link on the way: the folder that held it (every
    // folder above is open) and the places of the folders entered since.
    std::string realAbove_;
    std::vector<std::string> linkPlaces_;
    // How often each folder was entered through links.
    std::unordered_map<std::string, unsigned> visits_;
    // Each link's target, by the link's place: the same link is met again
    // through every link to a folder above it.
    std::unordered_map<std::string, Target> resolved_;
};

}  // namespace

GitRepository::GitRepository() : impl_(std::make_unique<Impl>()) {
    impl_->git = gitLibrary(impl_->loadError);
    if (impl_->git != nullptr) impl_->git->libgit2_init();
}

GitRepository::~GitRepository() {
    if (impl_->git == nullptr) return;
    if (impl_->repo != nullptr) impl_->git->repository_free(impl_->repo);
    impl_->git->libgit2_shutdown();
}

bool GitRepository::available(std::string& error) { return gitLibrary(error) != nullptr; }

bool GitRepository::open(const std::string& path, std::string& error) {
    if (impl_->git == nullptr) {
        error = impl_->loadError;
        return false;
    }
    impl_->repo = openRepository(*impl_->git, path, error);
    return impl_->repo != nullptr;
}

bool GitRepository::namesObject(const std::string& id) { return id.size() == GIT_OID_RAWSZ; }

bool GitRepository::listFiles(const std::string& revision, const Enter& enter, const Links& links,
                              std::vector<File>& files, std::string& error,
                              std::uint64_t mostPaths) {
    if (impl_->repo == nullptr) {
        error = impl_->revisionError(GIT_ENOTFOUND, revision);
        return false;
    }
    // Peeled here rather than with "^{tree}": in "REV:path" the path runs to
    // the end, so a suffix would be taken as part of it.
    const GitLibrary& git = *impl_->git;
    auto treeOf = [&](const std::string& name, git_object*& tree) {
        git_object* named = nullptr;
        tree = nullptr;
        int status = git.revparse_single(&named, impl_->repo, name.c_str());
        if (status == 0) status = peelToTree(git, impl_->repo, named, &tree);
        if (named != nullptr) git.object_free(named);
        return status;
    };
    git_object* tree = nullptr;
    const int status = treeOf(revision, tree);
    const std::size_t colon = revision.find(':');
    git_object* whole = nullptr;
    if (status != 0) {
        // "REV:folder" of a known REV whose tree has no such folder: the
        // folder was made later (or is gone), and that side holds no file of
        // it, as `git diff REV NEW -- folder` shows its files all added.
        bool absent = false;
        if (status == GIT_ENOTFOUND && colon != std::string::npos && colon > 0 &&
            treeOf(revision.substr(0, colon), whole) == 0) {
            git_oid here = *git.tree_id(reinterpret_cast<git_tree*>(whole));
            const std::string path = revision.substr(colon + 1);
            for (std::size_t start = 0; start <= path.size();) {
                std::size_t slash = path.find('/', start);
                if (slash == std::string::npos) slash = path.size();
                const std::string name = path.substr(start, slash - start);
                start = slash + 1;
                if (name.empty() || name == ".") continue;
                git_tree* level = nullptr;
                if (name == ".." || git.tree_lookup(&level, impl_->repo, &here) != 0) break;
                const git_tree_entry* e = git.tree_entry_byname(level, name.c_str());
                const bool folder = e != nullptr && git.tree_entry_type(e) == GIT_OBJECT_TREE;
                if (folder) here = *git.tree_entry_id(e);
                git.tree_free(level);
                absent = e == nullptr;
                if (!folder) break;
            }
        }
        if (whole != nullptr) git.object_free(whole);
        if (absent) return true;
        error = impl_->revisionError(status, revision);
        return false;
    }
    auto* root = reinterpret_cast<git_tree*>(tree);
    // Links are followed in the whole commit: for "REV:folder" the commit's
    // tree and the folder's place in it, where the path leads there plainly.
    std::string base;
    if (colon != std::string::npos && colon > 0 && treeOf(revision.substr(0, colon), whole) == 0) {
        const git_oid* at = git.tree_id(reinterpret_cast<git_tree*>(whole));
        git_oid here = *at;
        const std::string path = revision.substr(colon + 1);
        bool plain = true;
        for (std::size_t start = 0; plain && start <= path.size();) {
            std::size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            const std::string name = path.substr(start, slash - start);
            start = slash + 1;
            if (name.empty() || name == ".") continue;
            git_tree* level = nullptr;
            plain = name != ".." && git.tree_lookup(&level, impl_->repo, &here) == 0;
            const git_tree_entry* e = plain ? git.tree_entry_byname(level, name.c_str()) : nullptr;
            plain = e != nullptr && git.tree_entry_type(e) == GIT_OBJECT_TREE;
            if (plain) here = *git.tree_entry_id(e);
            if (level != nullptr) git.tree_free(level);
            if (plain) base = joined(base, name);
        }
        if (!plain || std::memcmp(here.id, git.tree_id(root)->id, GIT_OID_RAWSZ) != 0) {
            git.object_free(whole);
            whole = nullptr;
            base.clear();
        }
    }
    TreeLister lister(git, impl_->repo,
                      whole != nullptr ? reinterpret_cast<git_tree*>(whole) : root, base, enter,
                      links, mostPaths);
    // Counted first, kept second: a refused tree never fills memory. The
    // second walk finds the small trees in libgit2's cache and reads the
    // large ones again, a small cost beside reading the files.
    bool read = lister.list(root, nullptr, error);
    if (read) {
        files.reserve(files.size() + lister.listed());
        read = lister.list(root, &files, error);
    }
    if (whole != nullptr) git.object_free(whole);
    git.object_free(tree);
    return read;
}

bool GitRepository::describe(const std::string& revision, Commit& commit, std::string& error) {
    commit = {};
    git_object* named = nullptr;
    const int status = impl_->repo != nullptr
                           ? impl_->git->revparse_single(&named, impl_->repo, revision.c_str())
                           : GIT_ENOTFOUND;
    if (status != 0) {
        error = impl_->revisionError(status, revision);
        return false;
    }
    git_object* peeled = nullptr;
    if (impl_->git->object_peel(&peeled, named, GIT_OBJECT_COMMIT) == 0) {
        const git_commit* c = reinterpret_cast<const git_commit*>(peeled);
        char id[GIT_OID_HEXSZ + 1];
        impl_->git->oid_tostr(id, sizeof id, impl_->git->commit_id(c));
        commit.id = id;
        commit.time = impl_->git->commit_time(c);
        commit.offsetMinutes = impl_->git->commit_time_offset(c);
        impl_->git->object_free(peeled);
    }
    impl_->git->object_free(named);
    return true;
}

bool GitRepository::oldestLogEntry(const std::string& name, LogEntry& entry) {
    entry = {};
    if (impl_->repo == nullptr) return false;
    const GitLibrary& git = *impl_->git;
    git_reference* ref = nullptr;
    if (git.reference_dwim(&ref, impl_->repo, name.empty() ? "HEAD" : name.c_str()) != 0)
        return false;
    // "@{date}" alone is the log of the branch checked out, as in git.
    if (name.empty() && git.reference_type(ref) == GIT_REFERENCE_SYMBOLIC) {
        git_reference* branch = nullptr;
        if (git.reference_resolve(&branch, ref) == 0) {
            git.reference_free(ref);
            ref = branch;
        }
    }
    entry.reference = git.reference_name(ref);
    git.reference_free(ref);
    git_reflog* log = nullptr;
    if (git.reflog_read(&log, impl_->repo, entry.reference.c_str()) != 0) return false;
    const std::size_t entries = git.reflog_entrycount(log);
    // Entry 0 is the newest.
    const git_reflog_entry* oldest =
        entries > 0 ? git.reflog_entry_byindex(log, entries - 1) : nullptr;
    const git_signature* who = oldest != nullptr ? git.reflog_entry_committer(oldest) : nullptr;
    if (who != nullptr) {
        entry.time = who->when.time;
        entry.offsetMinutes = who->when.offset;
    }
    git.reflog_free(log);
    return who != nullptr;
}

bool GitRepository::read(const std::string& id, std::string& bytes, std::string& error) {
    git_oid oid;
    if (!impl_->objectId(id, oid, error)) return false;
    const GitLibrary& git = *impl_->git;
    git_blob* blob = nullptr;
    if (git.blob_lookup(&blob, impl_->repo, &oid) != 0) {
        error = libgit2Error(git, "cannot read a blob");
        return false;
    }
    bytes.assign(static_cast<const char*>(git.blob_rawcontent(blob)),
                 static_cast<std::size_t>(git.blob_rawsize(blob)));
    git.blob_free(blob);
    return true;
}

bool GitRepository::size(const std::string& id, std::uint64_t& bytes, std::string& error) {
    git_oid oid;
    if (!impl_->objectId(id, oid, error)) return false;
    const GitLibrary& git = *impl_->git;
    git_odb* odb = nullptr;
    std::size_t length = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    const bool found = git.repository_odb(&odb, impl_->repo) == 0 &&
                       git.odb_read_header(&length, &type, odb, &oid) == 0;
    if (odb != nullptr) git.odb_free(odb);
    if (!found) {
        error = libgit2Error(git, "cannot read a blob");
        return false;
    }
    bytes = length;
    return true;
}

bool GitRepository::stream(const std::string& id,
                           const std::function<void(const char*, std::size_t)>& take,
                           std::string& error) {
    git_oid oid;
    if (!impl_->objectId(id, oid, error)) return false;
    const GitLibrary& git = *impl_->git;
    char hex[GIT_OID_HEXSZ + 1];
    git.oid_tostr(hex, sizeof hex, &oid);
    struct Forward final : LooseInflater::Handler {
        const std::function<void(const char*, std::size_t)>* take;
        bool header(std::string_view type, std::uint64_t, std::string& why) override {
            if (type == "blob") return true;
            why = "not a blob";
            return false;
        }
        void body(const char* data, std::size_t size) override { (*take)(data, size); }
    } forward;
    forward.take = &take;
    if (impl_->looseFolders.empty()) impl_->looseFolders = looseObjectFolders(git, impl_->repo);
    std::string why;
    switch (readLooseObject(impl_->looseFolders, hex, forward, why)) {
        case LooseRead::ok: return true;
        case LooseRead::damaged: error = "cannot read a blob: " + why; return false;
        case LooseRead::absent: break;
    }
    // Packed: libgit2 reads it whole, and only once.
    git_blob* blob = nullptr;
    if (git.blob_lookup(&blob, impl_->repo, &oid) != 0) {
        error = libgit2Error(git, "cannot read a blob");
        return false;
    }
    take(static_cast<const char*>(git.blob_rawcontent(blob)),
         static_cast<std::size_t>(git.blob_rawsize(blob)));
    git.blob_free(blob);
    return true;
}

bool GitRepository::sameAsFile(const std::string& id, const std::string& path, bool& same,
                               std::string& error) {
    if (impl_->repo == nullptr) {
        error = impl_->git == nullptr ? impl_->loadError : "no repository is open";
        return false;
    }
    if (!namesObject(id)) {
        error = id;
        return false;
    }
    const GitLibrary& git = *impl_->git;
    git_oid hashed;
    if (git.odb_hashfile(&hashed, path.c_str(), GIT_OBJECT_BLOB) != 0) {
        error = libgit2Error(git, "cannot read '" + path + "'");
        return false;
    }
    same = id.size() == GIT_OID_RAWSZ && std::memcmp(hashed.id, id.data(), GIT_OID_RAWSZ) == 0;
    return true;
}

}  // namespace kwelt::platform
