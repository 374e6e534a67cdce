/*
 * Builds the JSON of a count (writeJson) and of a comparison of two versions (writeDiffJson) as
 * text, without a JSON library. Each writer appends to one string through the small helpers, and
 * the report's view decides which list of rows goes in, if any, before the totals. Some helpers
 * write a whole object and others only members, so commas and braces are shared between helper and
 * caller and must be changed together. The string is handed to the output file whenever it grows
 * past a limit, and the first failed write ends the run with false.
 */
#include "analysis/json.h"

#include <array>
#include <string>

#include "analysis/display_text.h"
#include "analysis/report.h"
#include "analysis/report_facts.h"

namespace kwelt {

namespace {

// ---- JSON (its shape is documented in docs/json-schema.md) --------------------

void appendCountsJson(std::string& out, const LineCounts& c) {
    // Members only, without braces, so that callers can set the counts beside a path or a file
    // count in the same object.
    out += "\"total\": " + numberText(c.totalLines);
    out += ", \"effective\": " + numberText(c.effectiveLines);
    out += ", \"comment\": " + numberText(c.commentLines);
    out += ", \"macro\": " + numberText(c.macroLines);
    out += ", \"blank\": " + numberText(c.blankLines);
}

void appendTotalsJson(std::string& out, std::size_t files, const LineCounts& c) {
    out += "{\"files\": " + numberText(static_cast<std::int64_t>(files)) + ", ";
    appendCountsJson(out, c);
    out += "}";
}

// A null pointer becomes the JSON value null, so "before" and "after" keep their keys even when
// one side has no counts.
void appendCountsObject(std::string& out, const LineCounts* c) {
    if (c == nullptr) {
        out += "null";
        return;
    }
    out += "{";
    appendCountsJson(out, *c);
    out += "}";
}

// Why a file's row is what it is; "ok", "folder" and "special" are no failure.
const char* statusName(platform::OpenStatus status) {
    // Has no default case, so a compiler that checks switches over enums can point out a newly
    // added status. The return after the switch covers a value outside the enumerators.
    switch (status) {
        case platform::OpenStatus::ok: return "ok";
        case platform::OpenStatus::isFolder: return "folder";
        case platform::OpenStatus::notRegular: return "special";
        case platform::OpenStatus::noName: return "no-name";
        case platform::OpenStatus::notFound: return "not-found";
        case platform::OpenStatus::accessDenied: return "access-denied";
        case platform::OpenStatus::readError: return "read-error";
        case platform::OpenStatus::otherError: return "error";
    }
    return "error";
}

const char* viewName(View view) {
    switch (view) {
        case View::files: return "files";
        case View::byFolder: return "folders";
        case View::summary: return "summary";
        case View::compare: return "compare";
    }
    return "files";
}

// One object per shown row, in the report's order.
void appendEntryJson(std::string& line, const Report& report, std::size_t entry) {
    switch (report.view()) {
        case View::files:
            // Dereferenced without a test: this view relies on each shown entry having a number,
            // while the compare view below allows for one that has none.
            line += "{\"no\": " + numberText(*report.number(entry));
            line += ", \"path\": " + jsonString(report.path(entry));
            line += ", \"status\": \"" + std::string(statusName(report.status(entry))) + "\", ";
            appendCountsJson(line, report.counts(entry));
            line += "}";
            break;
        case View::byFolder:
            line += "{\"path\": " + jsonString(report.path(entry));
            line += ", \"files\": " + numberText(static_cast<std::int64_t>(report.files(entry)));
            line += ", ";
            appendCountsJson(line, report.counts(entry));
            line += "}";
            break;
        case View::compare: {
            const std::optional<std::int64_t> no = report.number(entry);
            line += "{\"no\": " + (no ? numberText(*no) : std::string("null"));
            line += ", \"path\": " + jsonString(report.path(entry));
            line += ", \"change\": \"" + std::string(changeName(report.change(entry))) + "\"";
            line += ", \"before\": ";
            appendCountsObject(line, report.before(entry));
            line += ", \"after\": ";
            appendCountsObject(line, report.after(entry));
            line += ", \"difference\": ";
            // In the compare view the report's own counts are the differences, not the counts of
            // either side.
            appendCountsObject(line, &report.counts(entry));
            line += "}";
            break;
        }
        // Rows are not listed for a summary; the case is here to keep the switch complete.
        case View::summary: break;
    }
}

}  // namespace

// Returns false at the first failed write, when earlier pieces may already be in the file.
bool writeJson(platform::OutputFile& out, const ResultTable& table, const OutputOptions& options) {
    const Report report(table, options.report);
    const View view = report.view();
    std::string line = "{\n  \"schema\": " + std::to_string(kJsonSchema) + ",\n  \"view\": \"" +
                       viewName(view) + "\",\n";
    if (options.facts) line += "  \"report\": " + factsJson(*options.facts) + ",\n";
    if (view != View::summary) {
        // The key of the list names the kind of its rows, so a reader can tell the views apart by
        // key as well as by "view".
        line += view == View::files      ? "  \"files\": ["
                : view == View::byFolder ? "  \"folders\": ["
                                         : "  \"changes\": [";
        const std::size_t n = report.shownRows();
        // Rows count from 1, as row 0 of the tables is the header; entryOf turns the shown
        // position into the report's entry.
        for (std::size_t row = 1; row <= n; ++row) {
            line += row == 1 ? "\n    " : ",\n    ";
            appendEntryJson(line, report, report.entryOf(row));
            // Keeps memory bounded for long reports. The comma is written in front of a row, so
            // the text can be cut after any row.
            if (line.size() > 60000) {
                if (!out.write(line)) return false;
                line.clear();
            }
        }
        line += n == 0 ? "],\n" : "\n  ],\n";
    }
    if (view == View::compare) {
        // These are numbers of files by kind of change; the line counts follow under "totals".
        const Report::Tally t = report.tally();
        line += "  \"files\": {\"added\": " + std::to_string(t.added) +
                ", \"removed\": " + std::to_string(t.removed) +
                ", \"changed\": " + std::to_string(t.changed) +
                ", \"unchanged\": " + std::to_string(t.unchanged) + "},\n";
        line += "  \"totals\": {\n    \"before\": ";
        appendTotalsJson(line, report.baseFiles(), report.baseTotals());
        line += ",\n    \"after\": ";
        // The newer side's sums come from the run itself, because in this view report.totals()
        // holds the difference, written below.
        appendTotalsJson(line, report.totalFiles(), table.run().sums);
        line += ",\n    \"difference\": ";
        appendCountsObject(line, &report.totals());
        line += "\n  }\n}\n";
    } else {
        line += "  \"totals\": ";
        // Outside the compare view report.totals() is the plain sum, so one object is enough.
        appendTotalsJson(line, report.totalFiles(), report.totals());
        line += "\n}\n";
    }
    return out.write(line);
}

namespace {

// The same five members as appendCountsJson, but closed in braces as an object of its own.
void appendLineCountsJson(std::string& out, const LineCounts& c) {
    out += "{\"total\": " + numberText(c.totalLines);
    out += ", \"effective\": " + numberText(c.effectiveLines);
    out += ", \"comment\": " + numberText(c.commentLines);
    out += ", \"macro\": " + numberText(c.macroLines);
    out += ", \"blank\": " + numberText(c.blankLines) + "}";
}

void appendDiffCountsJson(std::string& out, const DiffCounts& c) {
    // One index picks both the name and the counts, so a key cannot end up with another kind's
    // numbers. The members come without braces, which the caller adds around them.
    for (int k = 0; k < 4; ++k) {
        if (k > 0) out += ", ";
        out += "\"" + std::string(diffKindName(k)) + "\": ";
        appendLineCountsJson(out, diffKindCounts(c, k));
    }
}

}  // namespace

namespace {

void appendVersionJson(std::string& out, const DiffVersion& v) {
    out += "{\"name\": " + jsonString(v.name);
    // A version without a commit has no commit time either, so both are written as null and v.time
    // is not read. The keys stay, and readers find the same shape in both cases.
    if (v.commit.empty()) {
        out += ", \"commit\": null, \"date\": null}";
        return;
    }
    out += ", \"commit\": " + jsonString(v.commit);
    out += ", \"date\": " + jsonString(localIsoDateText(v.time)) + "}";
}

// The position in the array is the numeric value of DiffStatus, so the array's size and order must
// follow that enum. Statuses with no files are written too, as 0.
void appendStatusesJson(std::string& out, const std::array<std::size_t, 6>& files) {
    out += "{";
    for (std::size_t s = 0; s < files.size(); ++s) {
        if (s > 0) out += ", ";
        out += "\"" + std::string(diffStatusName(static_cast<DiffStatus>(s))) + "\": ";
        out += numberText(static_cast<std::int64_t>(files[s]));
    }
    out += "}";
}

}  // namespace

// Carries its own schema number, separate from the one writeJson uses, so the two formats can
// change independently. Like writeJson, it may have written part of the document when it returns
// false.
bool writeDiffJson(platform::OutputFile& out, const DiffReport& report) {
    const DiffTable& table = report.files().table();
    const DiffResult& r = table.result();
    std::string line = "{\n  \"schema\": " + std::to_string(kDiffJsonSchema) +
                       ",\n  \"old\": " + jsonString(r.oldRoot) +
                       ",\n  \"new\": " + jsonString(r.newRoot) + ",\n";
    line += "  \"versions\": {\"old\": ";
    appendVersionJson(line, r.oldVersion);
    line += ", \"new\": ";
    appendVersionJson(line, r.newVersion);
    line += "},\n";
    // Optional members are left out altogether when empty, unlike the null commit of a version.
    if (!r.folder.empty()) line += "  \"folder\": " + jsonString(r.folder) + ",\n";
    if (!r.submodules.empty()) {
        line += "  \"submodules_left_out\": [";
        for (std::size_t i = 0; i < r.submodules.size(); ++i)
            line += (i == 0 ? "" : ", ") + jsonString(r.submodules[i]);
        line += "],\n";
    }
    if (r.facts) line += "  \"report\": " + factsJson(*r.facts) + ",\n";
    line += "  \"statuses\": ";
    appendStatusesJson(line, statusCounts(r));
    line += ",\n";
    // The folder view lists folders and no files, the files view the reverse; any other view goes
    // straight on to the totals.
    if (report.view() == View::byFolder) {
        line += "  \"folders\": [";
        const auto& folders = report.folders().folders();
        for (std::size_t i = 0; i < folders.size(); ++i) {
            line += i == 0 ? "\n" : ",\n";
            line += "    {\"folder\": " + jsonString(folders[i].path);
            line += ", \"files\": " + numberText(static_cast<std::int64_t>(folders[i].files));
            line += ", \"statuses\": ";
            appendStatusesJson(line, folders[i].byStatus);
            line += ", ";
            appendDiffCountsJson(line, folders[i].counts);
            line += "}";
            if (line.size() > 60000) {
                if (!out.write(line)) return false;
                line.clear();
            }
        }
        line += folders.empty() ? "],\n" : "\n  ],\n";
    }
    // The summary alone has no "files" at all, as a count's summary.
    const bool files = report.view() == View::files;
    if (files) line += "  \"files\": [";
    // Zero outside the files view, which keeps the loop below from running without a second test.
    const std::size_t n = files ? table.fileCount() : 0;
    for (std::size_t row = 1; row <= n; ++row) {
        // The table's rows may stand in a different order from r.rows, so each shown row is looked
        // up.
        const std::size_t i = table.fileIndex(row);
        const DiffRow& d = r.rows[i];
        line += row == 1 ? "\n" : ",\n";
        // Numbered by position in r.rows, not by place in the output: if the first shown row is
        // index 4, its "no" is 5. A file thus keeps its number however the table is ordered.
        line += "    {\"no\": " + numberText(static_cast<std::int64_t>(i + 1));
        line += ", \"path\": " + jsonString(std::string(r.path(d)));
        // Only a moved file has this key; for others "path" is the only one.
        if (d.moved) line += ", \"old_path\": " + jsonString(std::string(r.oldRelativePath(d)));
        line += ", \"status\": \"" + std::string(diffStatusName(d.status)) + "\", ";
        appendDiffCountsJson(line, d.counts);
        line += "}";
        if (line.size() > 60000) {
            if (!out.write(line)) return false;
            line.clear();
        }
    }
    // Closes the array only if it was opened above; an unconditional bracket would break the
    // folder and summary output.
    if (files) line += n == 0 ? "],\n" : "\n  ],\n";
    line += "  \"totals\": {";
    appendDiffCountsJson(line, r.sums);
    line += ", \"old\": ";
    appendLineCountsJson(line, r.oldTotals);
    line += ", \"new\": ";
    appendLineCountsJson(line, r.newTotals);
    line += ", \"growth\": ";
    // New minus old for each class, so a class that shrank has a negative number here.
    appendLineCountsJson(line, r.newTotals - r.oldTotals);
    line += "}\n}\n";
    return out.write(line);
}

}  // namespace kwelt
