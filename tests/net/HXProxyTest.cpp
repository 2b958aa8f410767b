#include "net/HXProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/HXSandbox.h"

namespace hx
{
namespace
{

using namespace std::chrono_literals;

TEST(HXProxyTest, TransferProxyFollowsTheSettings)
{
    TTransferProxy proxy = TransferProxy(true, "proxy.example", "8080", "user:pa:ss");
    EXPECT_EQ(proxy.Proxy, "proxy.example:8080");
    EXPECT_EQ(proxy.UserName, "user");
    EXPECT_EQ(proxy.Password, "pa:ss");

    // Switched off: direct, and no credentials whatever is stored.
    proxy = TransferProxy(false, "proxy.example", "8080", "user:pass");
    EXPECT_EQ(proxy.Proxy, "");
    EXPECT_EQ(proxy.UserName, "");
    EXPECT_EQ(proxy.Password, "");

    // No address: direct, and the proxy's credentials stay with the proxy.
    proxy = TransferProxy(true, "", "8080", "user:pass");
    EXPECT_EQ(proxy.Proxy, "");
    EXPECT_EQ(proxy.UserName, "");
    EXPECT_EQ(proxy.Password, "");

    // An empty port still gives the colon (the client then refuses the empty port).
    EXPECT_EQ(TransferProxy(true, "p", "", "").Proxy, "p:");
    EXPECT_EQ(TransferProxy(true, "p", "", "").UserName, "");
}

class HXProxySettingsTest : public test::THXSandboxTest
{
};

TEST_F(HXProxySettingsTest, TransferProxyReadsTheStoredSettings)
{
    THXApp app(THXEnvironment::UnderHome(Home().Path().string()));
    EXPECT_EQ(TransferProxy(app).Proxy, "");
    app.SetUseProxy(true);
    app.SetProxyAddress("cache.local");
    app.SetProxyPort("3128");
    app.SetProxyAuthorization("me:pw");
    const TTransferProxy proxy = TransferProxy(app);
    EXPECT_EQ(proxy.Proxy, "cache.local:3128");
    EXPECT_EQ(proxy.UserName, "me");
    EXPECT_EQ(proxy.Password, "pw");
}

TEST(HXProxyTest, DialogValuesAreStoredInTheirForms)
{
    EXPECT_EQ(StoredProxyAddress("  http://proxy.example \t"), "proxy.example");
    EXPECT_EQ(StoredProxyAddress("HTTP://proxy.example"), "HTTP://proxy.example");
    EXPECT_EQ(StoredProxyAddress("x http://proxy"), "x http://proxy");
    EXPECT_EQ(StoredProxyPort(" 8080 "), "8080");
    EXPECT_EQ(JoinProxyAuthorization("user", "pass"), "user:pass");
    EXPECT_EQ(JoinProxyAuthorization("user", ""), "");
    EXPECT_EQ(JoinProxyAuthorization("", "pass"), "");

    const TProxyCredentials split = SplitProxyAuthorization("user:pa:ss");
    EXPECT_EQ(split.UserName, "user");
    EXPECT_EQ(split.Password, "pa:ss");
    EXPECT_EQ(SplitProxyAuthorization("lonely").UserName, "lonely");
    EXPECT_EQ(SplitProxyAuthorization("lonely").Password, "");

    const TProxyFields fields = SplitDetectedProxy("proxy.example:8080");
    EXPECT_EQ(fields.Address, "proxy.example");
    EXPECT_EQ(fields.Port, "8080");
    const TProxyFields noColon = SplitDetectedProxy("proxy.example");
    EXPECT_EQ(noColon.Address, "");
    EXPECT_EQ(noColon.Port, "proxy.example");
}

TEST(HXProxyTest, ProxyURLTextsBecomeHostAndPort)
{
    EXPECT_EQ(ProxyFromURLText("http://user:pa%40ss@proxy.example:3128/"), "proxy.example:3128");
    EXPECT_EQ(ProxyFromURLText("HTTP://proxy.example:8080"), "proxy.example:8080");
    EXPECT_EQ(ProxyFromURLText(" proxy.example:8080 "), "proxy.example:8080");
    EXPECT_EQ(ProxyFromURLText("proxy.example"), "proxy.example:1080");
    EXPECT_EQ(ProxyFromURLText("http://[::1]:3128/"), "[::1]:3128");
    EXPECT_EQ(ProxyFromURLText("http://u@h@proxy:81"), "proxy:81");
    EXPECT_EQ(ProxyFromURLText("socks5://proxy.example:1080"), "");
    EXPECT_EQ(ProxyFromURLText("https://proxy.example:443"), "");
    EXPECT_EQ(ProxyFromURLText("http://proxy.example:http"), "");
    EXPECT_EQ(ProxyFromURLText("http://proxy.example:70000"), "");
    EXPECT_EQ(ProxyFromURLText("http://:8080"), "");
    EXPECT_EQ(ProxyFromURLText(""), "");
}

// Sources answering from maps; records which programs were asked.
struct TFakeSources
{
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> settings; // "schema key" -> printed value
    bool hasGsettings = true;
    std::vector<std::string> asked;

    TProxySources Sources()
    {
        TProxySources sources;
        sources.Environment = [this](const std::string& name) -> std::optional<std::string>
        {
            const auto found = environment.find(name);
            if (found == environment.end())
                return std::nullopt;
            return found->second;
        };
        sources.RunProgram = [this](const std::vector<std::string>& arguments) -> std::optional<std::string>
        {
            std::string line;
            for (const auto& argument : arguments)
                line += (line.empty() ? "" : " ") + argument;
            asked.push_back(line);
            if (!hasGsettings || arguments.size() != 4 || arguments[0] != "gsettings")
                return std::nullopt;
            const auto found = settings.find(arguments[2] + " " + arguments[3]);
            if (found == settings.end())
                return std::nullopt;
            return found->second + "\n";
        };
        return sources;
    }
};

TEST(HXProxyTest, DetectProxyLooksAtTheEnvironmentThenTheDesktop)
{
    TFakeSources fake;
    fake.environment = {{"http_proxy", "http://a:b@lower.example:3128/"}, {"HTTP_PROXY", "upper.example:8080"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "lower.example:3128");
    EXPECT_TRUE(fake.asked.empty());

    // A value of another scheme is passed over.
    fake.environment["http_proxy"] = "socks5://s.example:1080";
    EXPECT_EQ(DetectProxy(fake.Sources()), "upper.example:8080");

    // Nothing usable in the environment: GNOME's manual proxy.
    fake.environment.clear();
    fake.settings = {{"org.gnome.system.proxy mode", "'manual'"},
                     {"org.gnome.system.proxy.http host", "'gnome.example'"},
                     {"org.gnome.system.proxy.http port", "3129"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "gnome.example:3129");

    fake.settings["org.gnome.system.proxy.http port"] = "uint32 8000";
    EXPECT_EQ(DetectProxy(fake.Sources()), "gnome.example:8000");

    // Not manual, no host, or port 0: nothing found.
    fake.settings["org.gnome.system.proxy mode"] = "'none'";
    EXPECT_EQ(DetectProxy(fake.Sources()), "");
    fake.settings["org.gnome.system.proxy mode"] = "'manual'";
    fake.settings["org.gnome.system.proxy.http host"] = "''";
    EXPECT_EQ(DetectProxy(fake.Sources()), "");
    fake.settings["org.gnome.system.proxy.http host"] = "'gnome.example'";
    fake.settings["org.gnome.system.proxy.http port"] = "0";
    EXPECT_EQ(DetectProxy(fake.Sources()), "");

    // gsettings not installed.
    fake.hasGsettings = false;
    fake.settings["org.gnome.system.proxy.http port"] = "3129";
    EXPECT_EQ(DetectProxy(fake.Sources()), "");
    EXPECT_EQ(fake.asked.back(), "gsettings get org.gnome.system.proxy mode");
}

TEST(HXProxyTest, SystemProgramsAreRunWithABoundedWait)
{
    const TProxySources sources = SystemProxySources();
    EXPECT_EQ(sources.RunProgram({"sh", "-c", "printf 'manual'; printf oops >&2"}),
              std::optional<std::string>("manual"));
    EXPECT_EQ(sources.RunProgram({"sh", "-c", "exit 3"}), std::nullopt);
    EXPECT_EQ(sources.RunProgram({"harbex-no-such-program-here"}), std::nullopt);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(sources.RunProgram({"sh", "-c", "exec sleep 30"}), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    // The real environment is read through the same sources.
    ::setenv("HX_PROXY_TEST_VALUE", "yes", 1);
    EXPECT_EQ(sources.Environment("HX_PROXY_TEST_VALUE"), std::optional<std::string>("yes"));
    ::unsetenv("HX_PROXY_TEST_VALUE");
    EXPECT_EQ(sources.Environment("HX_PROXY_TEST_VALUE"), std::nullopt);
}

TEST(HXProxyTest, DetectProxyReadsTheSecureVariablesAndHonoursNoProxy)
{
    TFakeSources fake;
    fake.hasGsettings = false;
    // Only the secure proxy is set, as some desktops do.
    fake.environment = {{"https_proxy", "http://secure.example:3130/"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "secure.example:3130");
    fake.environment = {{"HTTPS_PROXY", "secure2.example:3131"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "secure2.example:3131");
    // The plain proxy comes first when both are set.
    fake.environment = {{"https_proxy", "secure.example:3130"}, {"HTTP_PROXY", "plain.example:3128"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "plain.example:3128");

    // "no_proxy=*": every address goes direct, so the environment offers nothing.
    fake.environment = {{"http_proxy", "plain.example:3128"}, {"no_proxy", " * "}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "");
    fake.environment = {{"http_proxy", "plain.example:3128"}, {"NO_PROXY", "*"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "");
    // A list of hosts only exempts those hosts: the proxy is still the browsers' one.
    fake.environment = {{"http_proxy", "plain.example:3128"}, {"no_proxy", "localhost,127.0.0.1"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "plain.example:3128");

    // A bracketed v6 proxy comes through whole.
    fake.environment = {{"http_proxy", "http://[::1]:3128/"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "[::1]:3128");
}

TEST(HXProxyTest, GnomeSecureProxyAndBareV6Hosts)
{
    TFakeSources fake;
    fake.settings = {{"org.gnome.system.proxy mode", "'manual'"},
                     {"org.gnome.system.proxy.http host", "''"},
                     {"org.gnome.system.proxy.http port", "0"},
                     {"org.gnome.system.proxy.https host", "'secure.gnome.example'"},
                     {"org.gnome.system.proxy.https port", "uint32 3443"}};
    EXPECT_EQ(DetectProxy(fake.Sources()), "secure.gnome.example:3443");

    // GNOME keeps a v6 address without brackets; the offer needs them to tell the
    // port apart.
    fake.settings["org.gnome.system.proxy.http host"] = "'fd00::5'";
    fake.settings["org.gnome.system.proxy.http port"] = "8118";
    EXPECT_EQ(DetectProxy(fake.Sources()), "[fd00::5]:8118");
}

TEST(HXProxyTest, DetectedV6ProxiesSplitAfterTheirBrackets)
{
    TProxyFields fields = SplitDetectedProxy("[::1]:3128");
    EXPECT_EQ(fields.Address, "[::1]");
    EXPECT_EQ(fields.Port, "3128");
    fields = SplitDetectedProxy("[fd00::5]:8118");
    EXPECT_EQ(fields.Address, "[fd00::5]");
    EXPECT_EQ(fields.Port, "8118");
    // The address and port fields joined again give back what was detected.
    EXPECT_EQ(TransferProxy(true, fields.Address, fields.Port, "").Proxy, "[fd00::5]:8118");
}

TEST_F(HXProxySettingsTest, TheOfferIsMadeOncePerProxy)
{
    THXApp app(THXEnvironment::UnderHome(Home().Path().string()));
    EXPECT_EQ(ProxyToOffer(app, "", false), "");
    EXPECT_EQ(ProxyToOffer(app, "cache.local:3128", true), "");
    EXPECT_EQ(ProxyToOffer(app, "cache.local:3128", false), "cache.local:3128");
    app.SetProxyOffered("cache.local:3128");
    EXPECT_EQ(ProxyToOffer(app, "cache.local:3128", false), "");
    // The memory is in the settings: a new start remembers it.
    THXApp again(THXEnvironment::UnderHome(Home().Path().string()));
    EXPECT_EQ(ProxyToOffer(again, "cache.local:3128", false), "");
    // Another proxy configured later is a new question.
    EXPECT_EQ(ProxyToOffer(again, "other.local:8080", false), "other.local:8080");
}

TEST_F(HXProxySettingsTest, TheDesktopIsAskedThroughTheRealGsettingsProgram)
{
    // A gsettings program of the test's own on PATH answers like GNOME's does.
    const std::filesystem::path bin = Home().Path() / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path program = bin / "gsettings";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\n"
                  "case \"$2 $3\" in\n"
                  "  'org.gnome.system.proxy mode') echo \"'manual'\" ;;\n"
                  "  'org.gnome.system.proxy.http host') echo \"'desk.example'\" ;;\n"
                  "  'org.gnome.system.proxy.http port') echo 3129 ;;\n"
                  "  *) exit 1 ;;\n"
                  "esac\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    TProxySources sources = SystemProxySources();
    // The environment of the machine running the test plays no part.
    sources.Environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    const std::string found = DetectProxy(sources);
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(found, "desk.example:3129");
}

} // namespace
} // namespace hx
