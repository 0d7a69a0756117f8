// The update endpoint's address and the reading of its answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "update/updater.hpp"

namespace lumora::update {

// The template with target, arch and current_version put in. Any thread.
std::string endpoint_url(std::string_view url_template, const UpdaterSettings& settings);

// The offer in the endpoint's answer (HTTP status and body), none when it offers no version
// newer than current_version, or why the answer is unusable. Any thread.
Result<std::optional<UpdateOffer>> read_update_answer(long status, std::string_view body,
                                                      std::string_view current_version);

// Whether url is an absolute https: address. Any thread.
bool is_https_url(std::string_view url);

}  // namespace lumora::update
