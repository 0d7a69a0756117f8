// The loopback bridge's reading of a client's request: where the head ends as the bytes arrive,
// its request line and targets, the framing of its body, and the head that goes on upstream.
#include <string>
#include <vector>

#include "bridge/request_body.hpp"
#include "bridge/request_head.hpp"
#include "common/ascii.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"

using namespace lumora;

namespace {

// Reads of at most step bytes, the step taken from the bytes themselves.
std::vector<std::string_view> reads_of(std::string_view bytes) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t step = static_cast<unsigned char>(bytes[pos]) % 9 + 1;
    const size_t take = std::min(step, bytes.size() - pos);
    out.push_back(bytes.substr(pos, take));
    pos += take;
  }
  return out;
}

std::string_view header_name(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return common::trim_unicode(line.substr(0, colon));
}

// What goes upstream: the new request line, then no credentials and no hop header but ours.
void check_forwarded(const std::string& out, std::string_view method, std::string_view path) {
  const std::string first = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\n";
  FUZZ_CHECK(out.starts_with(first));
  size_t start = first.size();
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string_view line = std::string_view(out).substr(start, end - start);
    start = end;
    const std::string_view name = header_name(line);
    FUZZ_CHECK(!ascii_iequals(name, "proxy-authorization"));
    FUZZ_CHECK(!ascii_iequals(name, "proxy-connection"));
    FUZZ_CHECK(!ascii_iequals(name, "connection") || line == "Connection: close\r\n");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view buffer = fuzz::as_text(data, size);

  // The head's end found read by read, as the connection looks for it, is where it is.
  const std::optional<size_t> end = bridge::find_head_end(buffer);
  std::optional<size_t> found;
  size_t have = 0;
  for (std::string_view read : reads_of(buffer)) {
    const size_t from = have;
    have += read.size();
    found = bridge::find_head_end(buffer.substr(0, have), from);
    if (found) break;
  }
  FUZZ_CHECK(found == end);
  if (end) FUZZ_CHECK(*end >= 4 && buffer.substr(*end - 4, 4) == "\r\n\r\n");

  const std::string_view head = end ? buffer.substr(0, *end) : buffer;
  const std::string_view body = end ? buffer.substr(*end) : std::string_view();
  const bridge::RequestLine line = bridge::parse_request_line(head);
  (void)bridge::is_connect_method(line.method);
  if (auto target = bridge::split_host_port(line.target, 443)) (void)target->host;
  if (auto target = bridge::parse_absolute_form(line.target)) {
    FUZZ_CHECK(target->path.starts_with('/'));
    check_forwarded(bridge::forwarded_head(line.method, target->path, head), line.method,
                    target->path);
  }
  check_forwarded(bridge::forwarded_head("GET", "/", head), "GET", "/");

  // The body's framing: read whole or read by read, it ends at the same byte.
  auto framing = bridge::RequestBody::from_head(head);
  if (framing) {
    auto whole = *framing;
    const std::optional<size_t> at_once = whole.consume(body);
    if (at_once) FUZZ_CHECK(*at_once <= body.size());
    auto parts = *framing;
    size_t taken = 0;
    bool failed = false;
    for (std::string_view read : reads_of(body)) {
      const bool was_done = parts.done();
      auto used = parts.consume(read);
      if (!used) {
        failed = true;
        break;
      }
      FUZZ_CHECK(*used <= read.size());
      if (was_done) FUZZ_CHECK(*used == 0);
      taken += *used;
      if (*used < read.size()) FUZZ_CHECK(parts.done());
    }
    FUZZ_CHECK(failed == !at_once.has_value());
    if (at_once) {
      FUZZ_CHECK(taken == *at_once);
      FUZZ_CHECK(parts.done() == whole.done());
    }
  }
  return 0;
}
