// Whole writes and exact reads for the SOCKS handshakes.
#include "bridge/socks_io.hpp"

#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace lumora::bridge {

// bytes is borrowed, not copied: the caller must keep the characters alive until the awaited write
// is done.
asio::awaitable<bool> socks_write(asio::ip::tcp::socket& socket, std::string_view bytes) {
  asio::error_code error;
  auto write = asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                                 asio::redirect_error(asio::use_awaitable, error));
  co_await std::move(write);
  co_return !error;
}

asio::awaitable<bool> socks_read(asio::ip::tcp::socket& socket, std::string& out, size_t size) {
  // Sized first, because async_read fills exactly the buffer it is given. After a failure out
  // still has size bytes, so only the result tells whether they are usable.
  out.assign(size, '\0');
  asio::error_code error;
  auto read = asio::async_read(socket, asio::buffer(out.data(), out.size()),
                               asio::redirect_error(asio::use_awaitable, error));
  co_await std::move(read);
  co_return !error;
}

std::string_view without_brackets(std::string_view host) {
  // The length test comes first: a lone "[" would otherwise make size() - 2 wrap around.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace lumora::bridge
