// The guard that keeps fetches of outside media URLs away from this machine and its network:
// which addresses are public, which host names are internal by name, and the redirect policy
// of the media clients.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/address.hpp>

#include "common/result.hpp"
#include "net/http_client.hpp"

namespace lumora::net {

// A host-name lookup: the addresses of a name in the resolver's order, or an error text.
using HostResolver = std::function<Result<std::vector<asio::ip::address>>(const std::string&)>;

// Any thread. True when the address is public (not loopback, private, link-local, unique-local,
// documentation, 100.0.0.0/8, unspecified or broadcast; IPv4-mapped IPv6 by its IPv4 part).
bool is_public_ip(const asio::ip::address& address);

// Any thread. True when the host name is internal by its name alone (localhost, metadata,
// .local, .internal, .lan and the like); trailing full stops and ASCII case do not matter.
bool is_blocked_hostname(std::string_view host);

// Any thread. The host text reads as an IP address: dotted IPv4 or IPv6, brackets stripped.
std::optional<asio::ip::address> host_as_ip(std::string_view host);

// Any thread. The URL's host text paired with each address at the URL's port (explicit, else
// the scheme's default); none without a host or a port.
std::optional<net::PinnedHost> build_pinned_addrs(const net::ParsedUrl& url,
                                                  const std::vector<asio::ip::address>& ips);

// Runs on the thread that drives the request (it may block there on resolve). Follows at most
// three redirects, to http or https targets whose address (or every address of whose name) is
// public; the value pins the target to the vetted addresses.
net::HttpResult<std::optional<net::PinnedHost>> media_redirect_policy(
    const std::vector<std::string>& previous, const net::ParsedUrl& next,
    const HostResolver& resolve);

// Blocking pool (or any thread that may block). The system resolver's addresses for host,
// asked with port 0, in its order, duplicates kept.
Result<std::vector<asio::ip::address>> system_resolve(const std::string& host);

}  // namespace lumora::net
