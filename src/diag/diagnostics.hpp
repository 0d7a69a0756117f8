// The diagnostics report "diagnostics.txt": the masked tail of the log and the page's own log.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "diag/log.hpp"

namespace lumora::diag {

inline constexpr std::string_view kDiagnosticsFileName = "diagnostics.txt";
inline constexpr size_t kLogTailLines = 400;

// Any thread. The last max_lines lines of the file at path, split at line feeds (a carriage
// return before a line feed dropped with it; a last line without a line feed counts), invalid
// UTF-8 replaced line by line; empty when the file cannot be read. Reads only the file's end.
std::vector<std::string> read_log_tail(const std::filesystem::path& path, size_t max_lines);

// Any thread. The report's text for the given log lines and page log, both masked.
std::string compose_diagnostics_report(const std::vector<std::string>& log_lines,
                                       std::string_view frontend);

// Blocking pool (the job of export_diagnostics: masking megabytes of page text must not hold
// the main thread; the caller has read the "frontend" argument and resolved the data folder).
// Writes data_dir/diagnostics.txt (0600, replacing an older one) from log's tail and frontend,
// logs "diagnostics exported" and returns the report's path as UTF-8 text; the error is the
// system's text for a failed write.
Result<std::string> export_diagnostics(Logger& log, const std::filesystem::path& data_dir,
                                       std::string_view frontend);

}  // namespace lumora::diag
