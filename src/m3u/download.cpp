// download_m3u: one GET streamed into one buffer. The callbacks of the HTTP client check the
// status, the size limit and the cancel, and say why they stopped the request; the error the
// client then returns is read in that light.
#include "m3u/download.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "net/http_api_client.hpp"
#include "net/http_client.hpp"
#include "net/http_status.hpp"

namespace lumora::m3u {
namespace {

constexpr const char* kInvalidUrl = "URL de lista no valida";
constexpr const char* kNotHttp = "la URL de la lista no es http(s)";
constexpr const char* kCancelled = "alta cancelada";
constexpr const char* kTooLarge = "la lista supera el tamano maximo";

net::CommandError status_error(long status) {
  const bool refused = status == 401 || status == 403 || status == 404;
  return {net::status_message(status),
          refused ? net::CommandErrorKind::Account : net::CommandErrorKind::Provider};
}

net::CommandError out_of_memory(const std::bad_alloc& e) {
  return {e.what(), net::CommandErrorKind::Internal};
}

// What the callbacks of one request share. Runs on the downloading thread only.
class Transfer {
 public:
  explicit Transfer(const DownloadHooks& hooks) : hooks_(hooks) {}

  bool on_head(const net::HttpHead& head) {
    head_seen_ = true;
    if (head.status < 200 || head.status > 299) return stop(status_error(head.status));
    announced_ = head.content_length();
    // Content-Length counts the bytes as sent; only an uncompressed body is known to pass the
    // limit before it arrives.
    if (announced_ && !head.decoded && *announced_ > kMaxPlaylistBytes)
      return stop({kTooLarge, net::CommandErrorKind::Provider});
    if (announced_) {
      try {
        body_.reserve(static_cast<size_t>(std::min(*announced_, kMaxPlaylistBytes)));
      } catch (const std::bad_alloc& e) {
        return stop(out_of_memory(e));
      }
    }
    report(0);
    return true;
  }

  // piece: the body's next bytes, its content coding undone by the client.
  bool on_body(std::string_view piece) {
    if (cancel_requested()) return stop({kCancelled, net::CommandErrorKind::Cancelled});
    if (!keep(piece)) return false;
    if (total_ - last_report_ >= kDownloadProgressStepBytes) {
      last_report_ = total_;
      report(total_);
    }
    return true;
  }

  // Also while nothing arrives, so a cancel never waits for the next chunk or the time-out.
  bool on_progress(uint64_t wire_bytes) {
    wire_bytes_ = wire_bytes;
    if (cancel_requested()) return stop({kCancelled, net::CommandErrorKind::Cancelled});
    return true;
  }

  // The error of a request the client ended: ours when a callback stopped it, else the
  // client's, told apart by whether the reply's head had arrived.
  net::CommandError failure(net::HttpError error, std::string url) {
    if (stopped_) return std::move(*stopped_);
    const bool refused = error.kind == net::HttpErrorKind::Builder;
    std::string chain = net::error_text(std::move(error), std::move(url));
    if (head_seen_) return {"descarga interrumpida: " + chain, net::CommandErrorKind::Connection};
    return {"error de conexion: " + chain,
            refused ? net::CommandErrorKind::Url : net::CommandErrorKind::Connection};
  }

  std::string take_body() { return std::move(body_); }

 private:
  bool stop(net::CommandError error) {
    if (!stopped_) stopped_ = std::move(error);
    return false;
  }

  // Decoded text: counted against the limit, then kept.
  bool keep(std::string_view text) {
    total_ += text.size();
    if (total_ > kMaxPlaylistBytes) return stop({kTooLarge, net::CommandErrorKind::Provider});
    try {
      body_.append(text);
    } catch (const std::bad_alloc& e) {
      return stop(out_of_memory(e));
    }
    return true;
  }

  bool cancel_requested() const { return hooks_.cancelled && hooks_.cancelled(); }

  void report(uint64_t bytes) {
    if (!hooks_.progress) return;
    DownloadProgress progress;
    progress.bytes = bytes;
    // Bytes on the wire against the announced length, both counted as sent: a compressed
    // body's decoded bytes would outrun it.
    if (announced_) {
      const double share =
          *announced_ == 0 ? 0.0
                           : static_cast<double>(wire_bytes_) / static_cast<double>(*announced_);
      progress.fraction = std::min(1.0, share);
    }
    hooks_.progress(progress);
  }

  const DownloadHooks& hooks_;
  std::string body_;
  uint64_t total_ = 0;
  uint64_t last_report_ = 0;
  uint64_t wire_bytes_ = 0;
  std::optional<uint64_t> announced_;
  bool head_seen_ = false;
  std::optional<net::CommandError> stopped_;
};

}  // namespace

Result<std::string, net::CommandError> download_m3u(std::string_view url,
                                                    const proxy::ProxyState& proxy,
                                                    const DownloadHooks& hooks) {
  auto parsed = net::parse_url(url);
  if (!parsed) return net::CommandError{kInvalidUrl, net::CommandErrorKind::Url};
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return net::CommandError{kNotHttp, net::CommandErrorKind::Url};

  net::HttpClientSettings settings = net::api_client_settings(proxy);
  settings.total_timeout_ms = kDownloadTotalTimeoutMs;
  const net::HttpClient client(std::move(settings));

  Transfer transfer(hooks);
  net::HttpRequest request;
  request.url = std::string(url);
  request.on_head = [&](const net::HttpHead& head) { return transfer.on_head(head); };
  request.on_body = [&](std::string_view piece) { return transfer.on_body(piece); };
  request.on_progress = [&](uint64_t wire) { return transfer.on_progress(wire); };
  auto response = client.get(request);
  if (!response) return transfer.failure(std::move(response).take_error(), request.url);
  return transfer.take_body();
}

}  // namespace lumora::m3u
