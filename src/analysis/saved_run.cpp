#include "analysis/saved_run.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace kwelt {

namespace {

using nlohmann::json;

// A saved run is three levels deep (the document, its "files" list, a file);
// anything much deeper is no saved run, and is refused before it costs.
constexpr int kMaxDepth = 16;

// A short, printable form of a value read from the file, for a message.
std::string shown(const std::string& text) {
    constexpr std::size_t kMost = 40;
    std::string cut = text.size() > kMost ? text.substr(0, kMost) : text;
    std::string quoted = json(cut).dump(-1, ' ', false, json::error_handler_t::replace);
    if (cut.size() < text.size()) quoted.insert(quoted.size() - 1, "...");
    return quoted;
}

// The saved run read as it streams by: rows are kept as they come, and no
// tree of the document is ever built, so memory is that of the rows however
// the file is shaped.
class SavedRunReader final : public json::json_sax_t {
public:
    explicit SavedRunReader(SavedRun& run) : run_(run) {}

    // What the document is, once read to its end (or "" and the run filled).
    std::string verdict(bool parsed) const {
        if (!tooDeep_.empty()) return tooDeep_;
        if (!parsed) return "is not JSON";
        if (!rootIsObject_ || !schemaSeen_ || !viewSeen_)
            return "is not a kwelt-count JSON file (no \"schema\" and \"view\")";
        if (schemaText_ != std::to_string(kJsonSchema))
            return "is of JSON schema " + schemaText_ + "; this kwelt-count reads schema " +
                   std::to_string(kJsonSchema);
        if (view_ != "\"files\"")
            return "holds no per-file rows (its view is " + view_ +
                   "); save a run with -f json and no view option";
        if (!filesSeen_) return "is not a kwelt-count JSON file (no \"files\" list)";
        return rowError_;
    }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t n) override {
        if (n < 0) return count(true, 0);
        return count(false, static_cast<std::uint64_t>(n));
    }
    bool number_unsigned(number_unsigned_t n) override { return count(false, n); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t& s) override {
        if (depth_ == 1 && key_ == "view") {
            viewSeen_ = true;
            view_ = shown(s);
            return true;
        }
        if (inRow() && key_ == "path") {
            path_ = std::move(s);
            pathSeen_ = true;
            return true;
        }
        return value();
    }
    bool binary(binary_t&) override { return value(); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) rootIsObject_ = true;
        if (inFiles() && depth_ == filesDepth_) {
            startRow();
        } else {
            value();
        }
        return enter();
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override {
        if (depth_ == 1 && key_ == "files") {
            filesSeen_ = true;
            filesDepth_ = depth_ + 1;
        } else {
            value();
        }
        return enter();
    }
    bool end_array() override { return leave(); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool inFiles() const { return filesDepth_ > 0 && depth_ >= filesDepth_; }
    bool inRow() const { return rowOpen_ && depth_ == filesDepth_ + 1; }

    bool enter() {
        if (++depth_ > kMaxDepth) {
            tooDeep_ = "is not a kwelt-count JSON file (nested more than " +
                       std::to_string(kMaxDepth) + " levels deep)";
            return false;
        }
        return true;
    }

    bool leave() {
        --depth_;
        if (depth_ + 1 == filesDepth_) {
            filesDepth_ = -1;  // the end of "files"
        } else if (inFiles() && depth_ == filesDepth_) {
            endRow();
        }
        return true;
    }

    // A value (or the start of a container) other than a path or a count
    // where the document's shape looks for one; `key_` says what it is for.
    bool value() {
        if (depth_ == 1 && key_ == "view") {
            viewSeen_ = true;
            view_ = "not a name";
        } else if (inRow()) {
            if (key_ == "path" || countField(key_) >= 0) rowBad_ = true;
        } else if (inFiles() && depth_ == filesDepth_) {
            startRow();  // a row that is not an object
            rowBad_ = true;
            endRow();
        }
        return true;
    }

    bool count(bool negative, std::uint64_t n) {
        if (depth_ == 1 && key_ == "schema") {
            schemaSeen_ = true;
            schemaText_ = negative ? "below zero" : std::to_string(n);
            return true;
        }
        const int field = inRow() ? countField(key_) : -1;
        if (field < 0) return value();
        if (negative) {
            rowFault("has a negative count");
        } else if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            rowFault("has a count too large");
        } else {
            std::int64_t* const fields[] = {&counts_.totalLines, &counts_.effectiveLines,
                                            &counts_.commentLines, &counts_.macroLines,
                                            &counts_.blankLines};
            *fields[field] = static_cast<std::int64_t>(n);
            seen_ |= 1u << field;
        }
        return true;
    }

    static int countField(const std::string& k) {
        const char* const names[] = {"total", "effective", "comment", "macro", "blank"};
        for (int i = 0; i < 5; ++i)
            if (k == names[i]) return i;
        return -1;
    }

    void startRow() {
        rowOpen_ = true;
        rowBad_ = false;
        pathSeen_ = false;
        seen_ = 0;
        counts_ = {};
        path_.clear();
    }

    void rowFault(const char* what) {
        if (rowError_.empty())
            rowError_ = "is not a kwelt-count JSON file (file " + std::to_string(rows_ + 1) + " " +
                        what + ")";
        rowBad_ = true;
    }

    void endRow() {
        if (!rowOpen_) return;
        rowOpen_ = false;
        if (rowError_.empty() && (rowBad_ || !pathSeen_ || seen_ != 0x1F))
            rowFault("lacks a path or a count");
        ++rows_;
        if (!rowError_.empty()) return;  // the run is refused: keep nothing more
        // The comparison adds the saved counts up: sums past a count's range
        // are refused here rather than overflowing there.
        if (!addInRange(sums_, counts_)) {
            rowError_ =
                "is not a kwelt-count JSON file (its counts add up to more than a "
                "count can hold)";
            return;
        }
        run_.paths.push_back(std::move(path_));
        run_.counts.push_back(counts_);
    }

    SavedRun& run_;
    int depth_ = 0;
    int filesDepth_ = -1;  // the depth at which rows stand, while in "files"
    std::string key_;
    bool rootIsObject_ = false;
    bool schemaSeen_ = false;
    std::string schemaText_;
    bool viewSeen_ = false;
    std::string view_;
    bool filesSeen_ = false;
    std::string tooDeep_;

    bool rowOpen_ = false;
    bool rowBad_ = false;
    bool pathSeen_ = false;
    unsigned seen_ = 0;
    std::string path_;
    LineCounts counts_;
    std::size_t rows_ = 0;
    std::string rowError_;
    LineCounts sums_;
};

template <typename Input>
bool parseWith(Input&& input, SavedRun& run, std::string& error) {
    run = SavedRun{};
    SavedRunReader reader(run);
    const bool parsed = json::sax_parse(std::forward<Input>(input), &reader);
    error = reader.verdict(parsed);
    if (error.empty()) return true;
    run = SavedRun{};
    return false;
}

}  // namespace

bool parseSavedRun(std::string_view text, SavedRun& run, std::string& error) {
    return parseWith(text, run, error);
}

bool parseSavedRun(std::istream& in, SavedRun& run, std::string& error) {
    return parseWith(in, run, error);
}

}  // namespace kwelt
