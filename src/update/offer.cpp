// The endpoint's address from its template, and its answer read as an update offer.
#include "update/offer.hpp"

#include "json/reader.hpp"
#include "net/http_url.hpp"
#include "update/minisign.hpp"
#include "update/version.hpp"

namespace lumora::update {
namespace {

constexpr long kNoContent = 204;
constexpr long kOk = 200;

// The search resumes behind the inserted text, so a value that contains from is not replaced again
// and the loop ends. from must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// An optional text member: absent or null gives none, a text its value, anything else an error.
Result<std::optional<std::string>> optional_text(const Json& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return Err(std::string("the update answer's ") + key + " is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

// A null member counts as missing, as an absent one does; an empty text passes and is left to the
// caller's own checks.
Result<std::string> required_text(const Json& answer, const char* key) {
  auto text = optional_text(answer, key);
  if (!text) return Err(text.error());
  if (!*text) return Err(std::string("the update answer has no ") + key);
  return std::move(**text);
}

}  // namespace

// With target "linux" and version "1.4.0", "/{{target}}/{{current_version}}" becomes
// "/linux/1.4.0". Values go in as they are, without percent-encoding, and an unknown placeholder
// stays in the address.
std::string endpoint_url(std::string_view url_template, const UpdaterSettings& settings) {
  std::string url(url_template);
  replace_all(url, "{{target}}", settings.target);
  replace_all(url, "{{arch}}", settings.arch);
  replace_all(url, "{{current_version}}", settings.current_version);
  return url;
}

bool is_https_url(std::string_view url) {
  auto parsed = net::parse_url(url);
  return parsed && parsed->scheme == "https" && !parsed->host.empty();
}

Result<std::optional<UpdateOffer>> read_update_answer(long status, std::string_view body,
                                                      std::string_view current_version) {
  // Decided before anything is parsed, so a 204 needs no body. Any other status but 200 is an
  // error, which lets check_for_update try its next endpoint.
  if (status == kNoContent) return std::optional<UpdateOffer>{};
  if (status != kOk)
    return Err("the update endpoint answered with status " + std::to_string(status));
  auto current = parse_version(current_version);
  if (!current) return Err("the running version is not a semantic version");
  auto read = json::read_json(body);
  if (!read || !read->value.is_object()) return Err("the update answer is not a JSON object");
  const Json& answer = read->value;

  auto version = required_text(answer, "version");
  if (!version) return Err(version.error());
  auto offered = parse_version(*version);
  if (!offered) return Err("the offered version is not a semantic version");
  // An equal or older version ends here, before the other members are read: for a running 1.4.0,
  // an answer that offers 1.4.0 without url or signature is still a valid "no update".
  if (compare_versions(*offered, *current) <= 0) return std::optional<UpdateOffer>{};

  UpdateOffer offer;
  offer.current_version = std::string(current_version);
  offer.version = std::move(*version);
  auto url = required_text(answer, "url");
  if (!url) return Err(url.error());
  // Checked here as well as in download_package, so that an offer with an unusable address is
  // never shown as one.
  if (!is_https_url(*url)) return Err("the package address is not an https: address");
  offer.url = std::move(*url);
  auto signature = required_text(answer, "signature");
  if (!signature) return Err(signature.error());
  // The member holds the whole signature file in Base64. Only this outer layer is removed;
  // verify_signature splits the text into lines and decodes those that are Base64 themselves.
  auto signature_text = decode_base64(*signature);
  if (!signature_text) return Err("the update answer's signature is not Base64");
  offer.signature = std::move(*signature_text);
  // Notes and date may be absent, but one of the wrong type refuses the whole offer.
  auto notes = optional_text(answer, "notes");
  if (!notes) return Err(notes.error());
  offer.notes = std::move(*notes);
  auto date = optional_text(answer, "pub_date");
  if (!date) return Err(date.error());
  offer.date = std::move(*date);
  // The whole answer is copied, so members not read above stay available to the offer's user.
  offer.raw = answer;
  return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace lumora::update
