// The import's cancel: taken under the page's "importId" when an add or edit is dispatched, and
// the error of an import it ended.
#include <variant>

#include "common/utf8.hpp"
#include "import/pipeline.hpp"

namespace lumora::import {

CommandError cancelled_error() {
  return CommandError{"alta cancelada", CommandErrorKind::Cancelled};
}

app::ImportCancels::Ticket take_import_cancel(app::AppState& app, const app::CommandCall& call) {
  std::optional<std::string> id;
  const Json* body = std::get_if<Json>(&call.body);
  if (body && body->is_object()) {
    auto found = body->find(kImportIdArg);
    if (found != body->end() && found->is_string()) {
      const auto& text = found->get_ref<const std::string&>();
      // The text as the argument reader reads it: made valid UTF-8 when the transport built it
      // from bad bytes.
      id = common::is_valid_utf8(text) ? text : common::to_valid_utf8(text);
    }
  }
  return app.import_cancels.take(std::move(id));
}

}  // namespace lumora::import
