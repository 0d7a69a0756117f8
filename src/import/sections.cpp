// The one rule for a movie or series section the source could not deliver.
#include <utility>

#include "import/pipeline.hpp"

namespace lumora::import {
namespace {

// Settles a fetched section by its result and the stored count: a delivered list passes through
// unchanged, even when empty, and a failure becomes either an empty list or the error that ends
// the import. Both judge_section overloads forward here, so channels and series follow the same
// rule.
template <class Entry>
ImportResult<std::vector<Entry>> judge(app::AppState& app, const app::CommandCall& call,
                                       ImportResult<std::vector<Entry>> fetched, int64_t stored,
                                       std::string_view section) {
  if (fetched) return fetched;
  CommandError error = std::move(fetched).take_error();
  // With 120 movies stored a failed fetch returns the error; with 0 it is logged and yields an
  // empty list.
  if (stored > 0) return failed_section_error(section, std::move(error));
  app.log->write("aviso " + call.command + ": se omite la seccion de " + std::string(section) +
                 ": " + error.message);
  return std::vector<Entry>();
}

}  // namespace

// Keeps the kind, whose code answers the call, and puts the original message last.
CommandError failed_section_error(std::string_view section, CommandError error) {
  return CommandError{"no se pudo actualizar " + std::string(section) +
                          "; se conserva el contenido anterior: " + error.message,
                      error.kind};
}

ImportResult<std::vector<store::ChannelIn>> judge_section(
    app::AppState& app, const app::CommandCall& call,
    ImportResult<std::vector<store::ChannelIn>> fetched, int64_t stored, std::string_view section) {
  return judge(app, call, std::move(fetched), stored, section);
}

ImportResult<std::vector<store::SeriesIn>> judge_section(
    app::AppState& app, const app::CommandCall& call,
    ImportResult<std::vector<store::SeriesIn>> fetched, int64_t stored, std::string_view section) {
  return judge(app, call, std::move(fetched), stored, section);
}

}  // namespace lumora::import
