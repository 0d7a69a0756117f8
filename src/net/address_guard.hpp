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

// Why the guard refuses a media target.
enum class TargetFault {
  Scheme,        // neither http nor https
  NoHost,        // no host, or one of full stops only
  BadHost,       // a bracketed host that is no IPv6 address
  Internal,      // a non-public address, an internal name, or a name with a non-public address
  NoAddresses,   // the name has no address
  Unresolved,    // the lookup failed; detail holds its text
  LookupNeeded,  // no resolver was given and the name must be looked up; detail holds it
};

struct TargetRefusal {
  TargetFault fault = TargetFault::Internal;
  std::string detail;
};

// The addresses a vetted target is pinned to; none for a name left to the proxy in use.
using TargetVerdict = Result<std::optional<net::PinnedHost>, TargetRefusal>;

// Any thread; resolve blocks the caller. The one vetting of a media target, a first URL or a
// redirect's: http or https, then a public address, or a name that is not internal by its name
// and, unless names_to_proxy (the proxy in use resolves names), whose every address is public.
// resolve is asked only for such a name, lower-case and without trailing full stops; with an
// empty resolve the name comes back as LookupNeeded instead.
TargetVerdict vet_media_target(const net::ParsedUrl& url, bool names_to_proxy,
                               const HostResolver& resolve);

// Runs on the thread that drives the request (it may block there on resolve). Follows at most
// three redirects, to targets vet_media_target lets through; names_to_proxy when the proxy in
// use carries every hop, so that it, not this machine, resolves each hop's name as it does the
// first's. The value pins the target to the vetted addresses.
net::HttpResult<std::optional<net::PinnedHost>> media_redirect_policy(
    const std::vector<std::string>& previous, const net::ParsedUrl& next, bool names_to_proxy,
    const HostResolver& resolve);

// Blocking pool (or any thread that may block). The system resolver's addresses for host,
// asked with port 0, in its order, duplicates kept.
Result<std::vector<asio::ip::address>> system_resolve(const std::string& host);

}  // namespace lumora::net
