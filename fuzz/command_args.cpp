// The command-argument readers over any JSON body (and raw bytes) a page can send.
#include <string>
#include <vector>

#include "app/command_call.hpp"
#include "commands/args.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/reader.hpp"

using namespace lumora;

namespace {

// Works on a result of any value type: success passes without a look at the value, while a failure
// must carry valid UTF-8 that contains the command name. That name has to match the one both Args
// below are built with, or the first refused read aborts.
template <class R>
void check(const R& result) {
  if (result.ok()) return;
  // The error names the key and the command, in text the page can show.
  FUZZ_CHECK(common::is_valid_utf8(result.error()));
  FUZZ_CHECK(result.error().find("list_channels") != std::string::npos);
}

// Tries each reader on the key whether or not it is present or of the right type, so a refusal is
// an expected outcome and only its error text is checked.
void read_all(const commands::Args& args, const std::string& key) {
  check(args.integer(key));
  check(args.opt_integer(key));
  auto text = args.text(key);
  check(text);
  if (text) FUZZ_CHECK(common::is_valid_utf8(*text));
  auto opt_text = args.opt_text(key);
  check(opt_text);
  // Success may still hold an empty optional, so both layers are tested before the double
  // dereference.
  if (opt_text && *opt_text) FUZZ_CHECK(common::is_valid_utf8(**opt_text));
  check(args.number(key));
  check(args.opt_number(key));
  check(args.boolean(key));
  check(args.channel(key));
  check(args.record(key));
  if (const Json* value = args.find(key)) {
    FUZZ_CHECK(common::is_valid_utf8(commands::describe_json_value(*value)));
    auto integer = commands::read_i64_value(*value);
    // Holds one way only: 1.5 must not read as an integer, but an integer that is refused is no
    // failure here.
    if (integer) FUZZ_CHECK(value->is_number_integer());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  std::vector<std::string> keys = {"k", "id", "playlistId", "onEvent"};
  auto read = json::read_json(bytes);
  if (read) {
    for (const json::JsonMember& member : read->members) {
      // Four fixed keys leave room for at most eight from the input, which bounds the work of one
      // run.
      if (keys.size() >= 12) break;
      keys.push_back(member.key);
    }
    const app::CallBody body(read->value);
    const commands::Args args("list_channels", body);
    for (const std::string& key : keys) read_all(args, key);
  }
  // Runs for input that is not JSON too; keys then holds just the fixed four.
  const app::CallBody raw(app::RawBody{std::string(bytes)});
  const commands::Args raw_args("list_channels", raw);
  FUZZ_CHECK(raw_args.raw());
  for (const std::string& key : keys) read_all(raw_args, key);
  return 0;
}
