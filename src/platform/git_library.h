// libgit2, loaded the first time a repository is read rather than mapped at
// every start: a count that never touches git pays nothing for it. The types
// still come from <git2.h>; every call goes through the pointers below.
#pragma once

#include <git2.h>
#include <git2/sys/odb_backend.h>

#include <string>
#include <vector>

namespace kwelt::platform {

// Each function this program calls, by its name without the "git_" prefix.
#define KWELT_GIT_FUNCTIONS(X)       \
    X(libgit2_init)                  \
    X(libgit2_opts)                  \
    X(libgit2_shutdown)              \
    X(error_last)                    \
    X(repository_open_ext)           \
    X(repository_free)               \
    X(repository_workdir)            \
    X(repository_index)              \
    X(index_entrycount)              \
    X(index_get_byindex)             \
    X(index_free)                    \
    X(revparse_single)               \
    X(object_free)                   \
    X(tree_lookup)                   \
    X(tree_free)                     \
    X(tree_entrycount)               \
    X(tree_entry_byindex)            \
    X(tree_entry_name)               \
    X(tree_entry_type)               \
    X(tree_entry_id)                 \
    X(tree_entry_byname)             \
    X(tree_entry_filemode)           \
    X(tree_id)                       \
    X(oid_fromraw)                   \
    X(blob_lookup)                   \
    X(blob_rawcontent)               \
    X(blob_rawsize)                  \
    X(blob_free)                     \
    X(object_peel)                   \
    X(object_lookup)                 \
    X(oid_tostr)                     \
    X(commit_id)                     \
    X(commit_time)                   \
    X(commit_time_offset)            \
    X(commit_summary)                \
    X(reference_iterator_new)        \
    X(reference_next)                \
    X(reference_iterator_free)       \
    X(reference_is_tag)              \
    X(reference_is_branch)           \
    X(reference_resolve)             \
    X(reference_shorthand)           \
    X(reference_target)              \
    X(reference_free)                \
    X(revwalk_new)                   \
    X(revwalk_simplify_first_parent) \
    X(revwalk_push_head)             \
    X(revwalk_next)                  \
    X(revwalk_free)                  \
    X(revwalk_push)                  \
    X(repository_path)               \
    X(commit_lookup)                 \
    X(commit_free)                   \
    X(commit_tree_id)                \
    X(commit_parentcount)            \
    X(commit_parent_id)              \
    X(reference_peel)                \
    X(error_set_str)                 \
    X(repository_commondir)          \
    X(repository_odb)                \
    X(odb_free)                      \
    X(odb_add_backend)               \
    X(odb_backend_data_alloc)        \
    X(odb_backend_data_free)         \
    X(odb_read_header)               \
    X(odb_hashfile)                  \
    X(odb_backend_pack)              \
    X(odb_backend_one_pack)          \
    X(object_type)                   \
    X(tag_target_id)                 \
    X(repository_discover)           \
    X(buf_dispose)                   \
    X(reference_iterator_glob_new)   \
    X(repository_config_snapshot)    \
    X(config_get_bool)               \
    X(config_free)                   \
    X(reference_dwim)                \
    X(reference_name)                \
    X(reference_type)                \
    X(reflog_read)                   \
    X(reflog_entrycount)             \
    X(reflog_entry_byindex)          \
    X(reflog_entry_committer)        \
    X(reflog_free)

struct GitLibrary {
#define KWELT_GIT_POINTER(name) decltype(&::git_##name) name = nullptr;
    KWELT_GIT_FUNCTIONS(KWELT_GIT_POINTER)
#undef KWELT_GIT_POINTER
};

// The loaded library, the same for every caller and thread; loaded once, on
// the first call. Null when it cannot be loaded or lacks a function, with
// "libgit2 could not be loaded: <why>" in `error`; every later call gives the
// same answer.
const GitLibrary* gitLibrary(std::string& error);

// Puts our own readers in front of libgit2's for `repo`, its objects folder
// and those it borrows from (git_loose_objects.h): every repository is opened
// with them, so that a damaged loose object is refused with its id rather
// than looped over, and an object a pack cannot give is named with its pack.
// False with a reason in `error`.
bool checkObjects(const GitLibrary& git, git_repository* repo, std::string& error);

// The one wording of an object the repository holds but cannot give:
// "damaged object <id> in <where>: <reason>", where is "pack <file>" or the
// loose object's file. Readers that fail on it pass it on as libgit2's reason.
std::string damagedObject(const std::string& hex, const std::string& where,
                          const std::string& reason);

// git_object_peel to a tree, except that a commit whose tree cannot be read
// leaves that tree's reason as libgit2's last error, not "cannot be peeled":
// a damaged tree is named, not taken for a commit without one.
int peelToTree(const GitLibrary& git, git_repository* repo, git_object* named, git_object** tree);

// Why repository_open_ext gave `status` for `folder`, in the words every
// reader uses: "'<folder>' is not in a git repository"; a repository owned by
// someone else, which git refuses until it is trusted, with git's command to
// trust it (libgit2 1.5 words that "config value 'safe.directory' was not
// found"); or "cannot read the git repository of '<folder>': <libgit2's
// reason>". Call it right after the failed open.
std::string openError(const GitLibrary& git, int status, const std::string& folder);

// "<what>: <libgit2's reason for its last failure>", or `what` alone when
// libgit2 gives none: the one wording of a libgit2 failure.
std::string libgit2Error(const GitLibrary& git, const std::string& what);

// The repository around `folder`, opened as every reader opens it: the
// object guards (checkObjects) in front of libgit2's readers, a
// failure worded by openError. Null with the reason in `error`; the caller
// frees what it gets with repository_free.
git_repository* openRepository(const GitLibrary& git, const std::string& folder,
                               std::string& error);

// Why a revision gave no object (libgit2's `status`), with libgit2's own
// reason: a damaged object is no unknown name.
std::string revisionError(const GitLibrary& git, int status, const std::string& revision);

// The objects folders of `repo` (each with a trailing '/'): its own, then
// those named by objects/info/alternates.
std::vector<std::string> looseObjectFolders(const GitLibrary& git, git_repository* repo);

}  // namespace kwelt::platform
