#pragma once

// Proxy and agent identity: how a transfer reaches web servers and how the program
// presents itself to them.
//
// Each transfer reads the proxy settings when it starts (TransferProxy): with
// "Use Proxy" on and an address given, requests go to "address:port" and carry the
// proxy credentials stored in "Proxy Authorization" ("user:password"); otherwise
// they go direct with no proxy credentials. The agent text is derived by THXApp
// from the "User Agent" choice (AgentTextForChoice) and copied from the task at
// each transfer start.
//
// DetectProxy finds a proxy the user's browsers are already configured with, so the
// preferences can offer it. On this platform that is the proxy environment
// ($http_proxy, $HTTP_PROXY, $https_proxy, $HTTPS_PROXY in that order; none when
// $no_proxy is "*") and, when the gsettings program is installed and the desktop's
// proxy mode is manual, GNOME's HTTP proxy (else its secure one).
//
// Threads: every function here may be called from any thread; TransferProxy reads
// the settings object through its locked accessors.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/HXApp.h"

namespace hx
{

// Port assumed for a proxy address that names none (the common default of
// command-line HTTP tools).
inline constexpr std::string_view kDefaultProxyPort = "1080";

// What one transfer hands to its HTTP client.
struct TTransferProxy
{
    std::string Proxy; // "host:port", empty for a direct connection
    std::string UserName;
    std::string Password;
};

// The proxy rule of a transfer, from the four settings.
TTransferProxy TransferProxy(bool useProxy, const std::string& address, const std::string& port,
                             const std::string& authorization);
// The same, read from the settings object.
TTransferProxy TransferProxy(const THXApp& app);

// "user:password" split at its first ":"; without a ":" the whole text is the user.
struct TProxyCredentials
{
    std::string UserName;
    std::string Password;
};
TProxyCredentials SplitProxyAuthorization(std::string_view authorization);

// Storing from the preferences: the address trimmed, with a leading lower-case
// "http://" removed; the port trimmed; the authorization "user:password" only when
// both are non-empty, else empty.
std::string StoredProxyAddress(std::string_view typed);
std::string StoredProxyPort(std::string_view typed);
std::string JoinProxyAuthorization(const std::string& userName, const std::string& password);

// The address and port fields a detected proxy fills when the user accepts it: the
// text before the first ":" and the text after it; a bracketed v6 address
// ("[::1]:3128") keeps its brackets and the port is what follows them. Without a
// ":" the address is empty and the port takes the whole text, as the offer has
// always done.
struct TProxyFields
{
    std::string Address;
    std::string Port;
};
TProxyFields SplitDetectedProxy(std::string_view proxy);

// A proxy URL as the environment gives it ("http://user:pass@host:port/",
// "host:port", "host") turned into "host:port": the scheme, the credentials and
// any path are dropped, a missing port becomes kDefaultProxyPort. Empty for an
// empty text and for a scheme other than http (this client speaks plain HTTP to
// its proxy).
std::string ProxyFromURLText(std::string_view text);

// Where DetectProxy looks; tests give their own.
struct TProxySources
{
    // The value of an environment variable, nothing when it is not set.
    std::function<std::optional<std::string>(const std::string& name)> Environment;
    // The standard output of a program run with these arguments (the first is the
    // program), nothing when it is not installed or fails.
    std::function<std::optional<std::string>(const std::vector<std::string>& arguments)> RunProgram;
};

// The process environment and the real programs found on PATH.
TProxySources SystemProxySources();

// The proxy configured for the user's browsers, "host:port", or empty when none.
std::string DetectProxy(const TProxySources& sources);
std::string DetectProxy();

// The proxy the preferences should ask about: the detected one, unless the proxy
// box is already ticked or the person was already asked about this very proxy
// ("Proxy Offered"). Empty: ask nothing.
std::string ProxyToOffer(THXApp& app, std::string_view detected, bool proxyBoxTicked);

} // namespace hx
