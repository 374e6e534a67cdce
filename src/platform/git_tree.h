// Reading versions of a tree from a git repository's objects (libgit2, loaded
// on first use): the files of a revision and their bytes, nothing checked
// out. What is selected from a tree and in which order is decided by the
// caller; this only lists and reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt::platform {

class GitRepository {
public:
    GitRepository();
    ~GitRepository();
    GitRepository(const GitRepository&) = delete;
    GitRepository& operator=(const GitRepository&) = delete;

    // False, with the reason in `error`, when libgit2 is to be loaded (the
    // first time this or open() is called) and cannot be; a build without
    // it loads nothing, and its open() gives the reason.
    static bool available(std::string& error);

    // Opens the repository `path` is in (searched upward). False with a
    // reason in `error`, also when libgit2 cannot be loaded.
    bool open(const std::string& path, std::string& error);

    // One file of a tree: its path relative to the tree's root ("/"-joined)
    // and the raw id of its contents. A symbolic link is listed as what it
    // leads to (see Links); one that leads to no file is listed with the
    // reason in `id` instead, which names no object (namesObject): reading
    // it fails with that reason, as opening a dangling link on disk fails.
    struct File {
        std::string path;
        std::string id;
    };
    // Whether a listed file's `id` is an object's id rather than a reason.
    static bool namesObject(const std::string& id);
    // Whether the walk goes into the subtree `name` at `relativePath`.
    using Enter = std::function<bool(std::string_view name, std::string_view relativePath)>;

    // How a listing treats symbolic links (git keeps a link as a blob of
    // its target's text): as a walk of the revision's checkout treats the
    // same links. A link is followed inside the revision's commit, from the
    // folder that holds it (a link in "REV:folder" may lead out of the folder
    // but not out of the commit): a link to a file lists that file's
    // contents at the link's path; a link to a folder is that folder at the
    // link's path. A link that leads out of the commit, to nothing, to a
    // submodule's file or through more than 40 links is a file that cannot
    // be read.
    struct Links {
        // False: no folder is entered through a link (nor listed).
        bool enterFolders = true;
        // How often one folder is entered, at its own place and through
        // links, in one listing; further links to it are not entered. A link
        // to a folder above it is never entered.
        unsigned mostVisits = 1;
        // Where the paths of links not entered for mostVisits go; null:
        // nowhere.
        std::vector<std::string>* cut = nullptr;
        // When given: only what these links (paths of link entries below
        // the tree's root) lead to is listed, and only the folders on the
        // way to them are read.
        const std::vector<std::string>* only = nullptr;
        // Where the paths of submodules (gitlinks) go that the walk would
        // enter were they folders; null: nowhere. They are never listed.
        std::vector<std::string>* submodules = nullptr;
    };

    // The most files and folders a listing takes. Trees are shared by id, so
    // a small repository can hold a tree of a billion paths (ten entries a
    // level, nine levels, all one subtree); past this many it is refused
    // before its list outgrows memory. The largest source trees hold a few
    // million files.
    static constexpr std::uint64_t kMostListedPaths = 10'000'000;

    // Appends the files of `revision`'s tree to `files`, entering each
    // subtree for which `enter` holds (none when `enter` is empty), the
    // entries of each folder in the search's name order (namesInSearchOrder).
    // Submodules are no files. False with a reason in `error` for a revision
    // git does not know, a tree that cannot be read or more than `mostPaths`
    // files and folders entered.
    bool listFiles(const std::string& revision, const Enter& enter, const Links& links,
                   std::vector<File>& files, std::string& error,
                   std::uint64_t mostPaths = kMostListedPaths);

    // The commit a revision names: its full id and committer date. A name
    // that peels to no commit (a tree, "REV:path") leaves `id` empty. False
    // with a reason for a revision git does not know.
    struct Commit {
        std::string id;         // 40 hex digits
        std::int64_t time = 0;  // seconds since 1970 (UTC)
        int offsetMinutes = 0;  // the committer's time zone
    };
    bool describe(const std::string& revision, Commit& commit, std::string& error);

    // The oldest entry of the reflog of the reference a revision names by
    // `name` ("master", "HEAD"; empty: the branch HEAD is on), found as git
    // finds it: the reference's full name and the entry's committer date.
    // False when there is no such reference or its log holds nothing.
    struct LogEntry {
        std::string reference;  // "refs/heads/master"
        std::int64_t time = 0;
        int offsetMinutes = 0;
    };
    bool oldestLogEntry(const std::string& name, LogEntry& entry);

    // The bytes of a listed file. False with a reason in `error`.
    bool read(const std::string& id, std::string& bytes, std::string& error);

    // The size of a listed file, read from its object's header only.
    bool size(const std::string& id, std::uint64_t& bytes, std::string& error);

    // Hands a listed file's bytes to `take` in pieces, without holding them
    // whole where the object is loose. False with a reason in `error`; the
    // pieces given before a failure stay given.
    bool stream(const std::string& id, const std::function<void(const char*, std::size_t)>& take,
                std::string& error);

    // Whether the file `path` on disk holds exactly a listed file's bytes
    // (compared by git's id of its contents, read in pieces).
    bool sameAsFile(const std::string& id, const std::string& path, bool& same, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kwelt::platform
