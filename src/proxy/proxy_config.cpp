// Reading and writing the proxy settings record as JSON, strictly: exact field names, exact
// types, a port from 0 to 65535, and no field given twice.
#include "proxy/proxy_config.hpp"

#include <array>
#include <exception>
#include <set>

#include "common/utf8.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::proxy {
namespace {

constexpr std::array<std::string_view, 6> kFieldNames = {"enabled", "scheme",   "host",
                                                         "port",    "username", "password"};
constexpr size_t kRequiredFields = 4;  // enabled, scheme, host, port
constexpr uint64_t kMaxPort = 65535;

// Index of key among the field names, or -1 for a key the record does not have.
int identify_proxy_config_field(std::string_view key) {
  for (size_t i = 0; i < kFieldNames.size(); ++i)
    if (kFieldNames[i] == key) return static_cast<int>(i);
  return -1;
}

Error type_error(size_t field, std::string_view expected) {
  return Err("invalid type for `" + std::string(kFieldNames[field]) + "`: expected " +
             std::string(expected));
}

// Stores one field's value into config, checking its JSON type.
Status read_field(size_t field, const Json& value, ProxyConfig& config) {
  switch (field) {
    case 0:
      if (!value.is_boolean()) return type_error(field, "a boolean");
      config.enabled = value.get<bool>();
      return Ok();
    case 1:
    case 2:
      if (!value.is_string()) return type_error(field, "a string");
      (field == 1 ? config.scheme : config.host) = value.get<std::string>();
      return Ok();
    case 3: {
      // "0" parses as unsigned, "-0" and negatives as signed; fractions and exponents as float.
      bool in_range = false;
      if (value.is_number_unsigned()) {
        in_range = value.get<uint64_t>() <= kMaxPort;
      } else if (value.is_number_integer()) {
        int64_t n = value.get<int64_t>();
        in_range = n >= 0 && static_cast<uint64_t>(n) <= kMaxPort;
      }
      if (!in_range) return type_error(field, "an integer from 0 to 65535");
      config.port = static_cast<uint16_t>(value.get<uint64_t>());
      return Ok();
    }
    default: {
      auto& slot = field == 4 ? config.username : config.password;
      if (value.is_null()) {
        slot.reset();
      } else if (value.is_string()) {
        slot = value.get<std::string>();
      } else {
        return type_error(field, "a string or null");
      }
      return Ok();
    }
  }
}

Result<ProxyConfig> read_object(const Json& value) {
  ProxyConfig config;
  std::array<bool, kFieldNames.size()> seen{};
  for (auto it = value.begin(); it != value.end(); ++it) {
    int field = identify_proxy_config_field(it.key());
    if (field < 0) continue;
    seen[field] = true;
    LUMORA_TRY(read_field(static_cast<size_t>(field), it.value(), config));
  }
  for (size_t i = 0; i < kRequiredFields; ++i)
    if (!seen[i]) return Err("missing field `" + std::string(kFieldNames[i]) + "`");
  return config;
}

Result<ProxyConfig> read_array(const Json& value) {
  if (value.size() != kFieldNames.size())
    return Err("invalid length " + std::to_string(value.size()) +
               ": expected an array of 6 values");
  ProxyConfig config;
  for (size_t i = 0; i < kFieldNames.size(); ++i) LUMORA_TRY(read_field(i, value[i], config));
  return config;
}

}  // namespace

Result<ProxyConfig> read_proxy_config(const Json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_array(value);
  return Err("invalid type: expected an object or an array of 6 values");
}

Result<ProxyConfig> deserialize_proxy_config(std::string_view text) {
  // nlohmann keeps the last of two equal keys, so duplicates are caught while parsing: the keys
  // of the outermost object are the only ones reported at depth 1.
  std::set<int> fields_seen;
  std::string duplicate;
  auto on_event = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && duplicate.empty()) {
      const auto& key = parsed.get_ref<const std::string&>();
      int field = identify_proxy_config_field(key);
      if (field >= 0 && !fields_seen.insert(field).second) duplicate = key;
    }
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), on_event, /*allow_exceptions=*/false);
  } catch (const std::exception&) {
    return Err("not valid JSON");
  }
  if (value.is_discarded()) return Err("not valid JSON");
  if (!duplicate.empty()) return Err("duplicate field `" + duplicate + "`");
  return read_proxy_config(value);
}

LUMORA_JSON_FIELDS(ProxyConfig, enabled, scheme, host, port, username, password)

JsonText serialize_proxy_config(const ProxyConfig& config) {
  return to_json_text(OrderedJson(config));
}

Status check_usable_proxy_config(const ProxyConfig& config) {
  // A disabled record is only remembered: the settings screen may keep it half filled.
  if (!config.enabled) return Ok();
  if (!is_usable_scheme(config.scheme))
    return Err("esquema de proxy no admitido: " + config.scheme);
  if (trimmed_host(config).empty()) return Err("proxy sin host");
  if (config.port == 0) return Err("proxy sin puerto");
  return Ok();
}

std::string_view trimmed_host(const ProxyConfig& config) {
  // Texts read from JSON are valid UTF-8; a record built otherwise keeps its host untrimmed
  // rather than being cut inside a character.
  if (!common::is_valid_utf8(config.host)) return config.host;
  return common::trim_unicode(config.host);
}

}  // namespace lumora::proxy
