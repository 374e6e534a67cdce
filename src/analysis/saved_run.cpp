#include "analysis/saved_run.h"

#include <nlohmann/json.hpp>

namespace kwelt {

namespace {

using nlohmann::json;

bool readCount(const json& object, const char* key, std::int64_t& value) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return false;
    value = it->get<std::int64_t>();
    return true;
}

}  // namespace

bool parseSavedRun(std::string_view text, SavedRun& run, std::string& error) {
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        error = "is not JSON";
        return false;
    }
    const auto schema = doc.is_object() ? doc.find("schema") : doc.end();
    if (!doc.is_object() || schema == doc.end() || !schema->is_number_integer() ||
        !doc.contains("view")) {
        error = "is not a kwelt-count JSON file (no \"schema\" and \"view\")";
        return false;
    }
    if (schema->get<std::int64_t>() != kJsonSchema) {
        error = "is of JSON schema " + schema->dump() + "; this kwelt-count reads schema " +
                std::to_string(kJsonSchema);
        return false;
    }
    const json& view = doc["view"];
    if (view != "files") {
        error = "holds no per-file rows (its view is " + view.dump() +
                "); save a run with -f json and no view option";
        return false;
    }
    const auto files = doc.find("files");
    if (files == doc.end() || !files->is_array()) {
        error = "is not a kwelt-count JSON file (no \"files\" list)";
        return false;
    }
    run = SavedRun{};
    for (const json& file : *files) {
        LineCounts c;
        const auto path = file.is_object() ? file.find("path") : file.end();
        if (path == file.end() || !path->is_string() || !readCount(file, "total", c.totalLines) ||
            !readCount(file, "effective", c.effectiveLines) ||
            !readCount(file, "comment", c.commentLines) ||
            !readCount(file, "macro", c.macroLines) || !readCount(file, "blank", c.blankLines)) {
            error = "is not a kwelt-count JSON file (file " + std::to_string(run.paths.size() + 1) +
                    " lacks a path or a count)";
            return false;
        }
        run.paths.push_back(path->get<std::string>());
        run.counts.push_back(c);
    }
    return true;
}

}  // namespace kwelt
