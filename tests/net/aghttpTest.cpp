#include "net/aghttp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/HXCookieJar.h"
#include "net/HXSignIn.h"
#include "support/HXSandbox.h"
#include "support/HXTestServer.h"

namespace hx
{
namespace
{

using namespace std::chrono_literals;
using test::THXTestServer;
using test::TRecordedRequest;
using test::TReply;

// An HTTP client whose connections go to a pretend server answering from memory.
class TagHTTPTest : public ::testing::Test
{
protected:
    void Answer(std::string answer, bool closeAtEnd = true,
                std::size_t maxPerRead = std::numeric_limits<std::size_t>::max())
    {
        m_http.SetStreamFactory(
            [this, answer, closeAtEnd, maxPerRead]
            {
                m_stream = std::make_shared<TBufferStream>(answer, closeAtEnd, maxPerRead);
                return m_stream;
            });
    }
    std::string Sent() const { return m_stream ? m_stream->Written() : std::string(); }
    std::string Body() const { return m_http.Body().Bytes(); }

    TagHTTP m_http;
    std::shared_ptr<TBufferStream> m_stream;
};

const std::string kOk = "HTTP/1.0 200 OK\r\n";

template <typename Action>
ESocketError CatchSocketError(Action&& action)
{
    try
    {
        action();
    }
    catch (const ESocketError& error)
    {
        return error;
    }
    ADD_FAILURE() << "no socket failure";
    return ESocketError(0, "none");
}

TEST(TagHTTPBase64, EncodesAsRFC2045)
{
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
    EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
    EXPECT_EQ(EncodeBase64("foob"), "Zm9vYg==");
    EXPECT_EQ(EncodeBase64("fooba"), "Zm9vYmE=");
    EXPECT_EQ(EncodeBase64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(EncodeBase64("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(EncodeBase64(std::string("\xFB\xFF\xBF\x00", 4)), "+/+/AA==");
}

TEST_F(TagHTTPTest, PlainURLWithoutPath)
{
    Answer(kOk + "\r\n");
    m_http.SetURL("http://www.example.com");
    EXPECT_EQ(m_http.Server(), "www.example.com");
    EXPECT_EQ(m_http.Path(), "/");
    m_http.SetRange(0);
    EXPECT_EQ(m_http.Get(), 200);
    EXPECT_EQ(Sent(), "GET / HTTP/1.0\r\n"
                      "Host: www.example.com\r\n"
                      "Accept: */*\r\n"
                      "Connection: close\r\n"
                      "\r\n");
}

TEST_F(TagHTTPTest, CapitalSchemePortPathAndQuery)
{
    Answer(kOk + "\r\n");
    m_http.SetURL("HTTP://Example.com:8080/dir/page.asp?a=1&b=two");
    EXPECT_EQ(m_http.URL(), "HTTP://Example.com:8080/dir/page.asp?a=1&b=two");
    EXPECT_EQ(m_http.Server(), "Example.com:8080");
    EXPECT_EQ(m_http.Path(), "/dir/page.asp?a=1&b=two");
    EXPECT_EQ(m_http.Head(), 200);
    EXPECT_EQ(Sent(), "HEAD /dir/page.asp?a=1&b=two HTTP/1.0\r\n"
                      "Host: Example.com:8080\r\n"
                      "Accept: */*\r\n"
                      "Connection: close\r\n"
                      "\r\n");

    // A query straight after the host, and a fragment, which never goes on the wire.
    m_http.SetURL("http://h.test?q=1#top");
    EXPECT_EQ(m_http.Server(), "h.test");
    EXPECT_EQ(m_http.Path(), "/?q=1");
    m_http.SetURL("http://h.test/a b/\xC3\xA9.html#x");
    m_http.Get();
    EXPECT_EQ(Sent().substr(0, Sent().find("\r\n")), "GET /a%20b/%C3%A9.html HTTP/1.0");
}

TEST_F(TagHTTPTest, ThroughAProxy)
{
    Answer(kOk + "\r\n");
    m_http.SetProxy("proxy.local:3128");
    m_http.SetProxyUserName("user");
    m_http.SetURL("http://www.example.com");
    EXPECT_EQ(m_http.Server(), "proxy.local:3128");
    m_http.Get();
    // No password: the user name and a colon are encoded.
    EXPECT_EQ(Sent(), "GET http://www.example.com/ HTTP/1.0\r\n"
                      "Host: www.example.com\r\n"
                      "Proxy-Authorization: Basic dXNlcjo=\r\n"
                      "Accept: */*\r\n"
                      "Connection: close\r\n"
                      "\r\n");

    m_http.SetProxyUserName("");
    m_http.SetURL("http://h.test:81/a/b.html?x=1");
    m_http.Get();
    EXPECT_EQ(Sent(), "GET http://h.test:81/a/b.html?x=1 HTTP/1.0\r\n"
                      "Host: h.test:81\r\n"
                      "Accept: */*\r\n"
                      "Connection: close\r\n"
                      "\r\n");

    // An empty proxy means a direct connection again (the URL is set after it); the
    // proxy's credentials are never shown to the web server.
    m_http.SetProxy("");
    m_http.SetProxyUserName("user");
    m_http.SetProxyPassword("secret");
    EXPECT_EQ(m_http.Server(), "");
    m_http.SetURL("http://h.test:81/a/b.html?x=1");
    EXPECT_EQ(m_http.Server(), "h.test:81");
    m_http.Get();
    EXPECT_EQ(Sent(), "GET /a/b.html?x=1 HTTP/1.0\r\n"
                      "Host: h.test:81\r\n"
                      "Accept: */*\r\n"
                      "Connection: close\r\n"
                      "\r\n");
}

TEST_F(TagHTTPTest, SettersRefuseBadValues)
{
    std::vector<std::string> shown;
    std::vector<std::string> errors;
    m_http.OnMessage = [&](const std::string& message) { shown.push_back(message); };
    m_http.OnError = [&](TagSocket&, std::string& message) { errors.push_back(message); };
    m_http.SetURL("http://good.test/");

    for (const std::string bad : {"ftp://x.test/y", "http:/x.test", "", "httpx://secure.test/"})
    {
        const auto error = CatchSocketError([&] { m_http.SetURL(bad); });
        EXPECT_EQ(error.Code(), 57007);
        EXPECT_STREQ(error.what(), "Invalid URL");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Invalid URLftp://x.test/y", "Invalid URLhttp:/x.test", "Invalid URL",
                                               "Invalid URLhttpx://secure.test/"}));
    EXPECT_EQ(errors, std::vector<std::string>(4, "Invalid URL"));
    EXPECT_EQ(m_http.URL(), "http://good.test/");
    EXPECT_EQ(m_http.Server(), "good.test");

    m_http.SetProxy("proxy.test:8080");
    const auto proxyError = CatchSocketError([&] { m_http.SetProxy("proxy.test"); });
    EXPECT_EQ(proxyError.Code(), 57006);
    EXPECT_STREQ(proxyError.what(), "Proxy port is required");
    EXPECT_EQ(m_http.Proxy(), "proxy.test:8080");
    EXPECT_EQ(m_http.Server(), "proxy.test:8080");
}

TEST_F(TagHTTPTest, OptionalLinesInTheirOrder)
{
    Answer(kOk + "\r\n");
    m_http.SetProxy("proxy.test:3128");
    m_http.SetProxyUserName("puser");
    m_http.SetProxyPassword("ppass");
    m_http.SetURL("http://site.test/index.html");
    m_http.SetUserAgent("Harbex/2.60 (compatible)");
    m_http.SetRange(1233);
    m_http.SetIfModifiedSince("Sat, 29 Oct 1994 19:43:31 GMT");
    int sending = 0;
    m_http.OnSending = [&](TagSocket&) { ++sending; };
    m_http.Get("Aladdin", "open sesame");
    EXPECT_EQ(sending, 1);
    EXPECT_EQ(Sent(), "GET http://site.test/index.html HTTP/1.0\r\n"
                      "Host: site.test\r\n"
                      "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                      "Proxy-Authorization: Basic cHVzZXI6cHBhc3M=\r\n"
                      "Accept: */*\r\n"
                      "User-Agent: Harbex/2.60 (compatible)\r\n"
                      "Range:Bytes=1233-\r\n"
                      "If-Modified-Since: Sat, 29 Oct 1994 19:43:31 GMT\r\n"
                      "Connection: close\r\n"
                      "\r\n");

    // Direct, credentials only, with empty parts.
    m_http.SetProxy("");
    m_http.SetProxyUserName("");
    m_http.SetURL("http://site.test/x");
    m_http.SetUserAgent("");
    m_http.SetRange(0);
    m_http.SetIfModifiedSince("");
    m_http.Head("", "");
    EXPECT_EQ(Sent(), "HEAD /x HTTP/1.0\r\n"
                      "Host: site.test\r\n"
                      "Authorization: Basic Og==\r\n"
                      "Accept: */*\r\n"
                      "Connection: close\r\n"
                      "\r\n");
}

TEST_F(TagHTTPTest, CookiesGoOutOnlyWhenTheJarHasAMatchAndAnswersFillIt)
{
    THXCookieJar jar;
    m_http.SetCookieJar(&jar);
    // An empty jar: the request is byte for byte the one without a jar.
    Answer(kOk + "Set-Cookie: sid=abc; Path=/; HttpOnly\r\nset-cookie: lang=en\r\n\r\n");
    m_http.SetURL("http://site.test/docs/a.html");
    m_http.Head();
    EXPECT_EQ(Sent(), "HEAD /docs/a.html HTTP/1.0\r\n"
                      "Host: site.test\r\n"
                      "Accept: */*\r\n"
                      "Connection: close\r\n"
                      "\r\n");
    // The HEAD's answer set two cookies; the next request carries both.
    Answer(kOk + "\r\n");
    m_http.SetURL("http://site.test/docs/b.html");
    m_http.Get();
    EXPECT_EQ(Sent(), "GET /docs/b.html HTTP/1.0\r\n"
                      "Host: site.test\r\n"
                      "Accept: */*\r\n"
                      "Cookie: lang=en; sid=abc\r\n"
                      "Connection: close\r\n"
                      "\r\n");
    // "lang" belongs to /docs alone; another host gets nothing.
    m_http.SetURL("http://site.test/other");
    m_http.Get();
    EXPECT_NE(Sent().find("Cookie: sid=abc\r\n"), std::string::npos) << Sent();
    m_http.SetURL("http://other.test/docs/b.html");
    m_http.Get();
    EXPECT_EQ(Sent().find("Cookie:"), std::string::npos) << Sent();

    // A POST carries its form fields after the head.
    Answer("HTTP/1.0 302 Found\r\nLocation: /members/\r\nSet-Cookie: member=1\r\n\r\n");
    m_http.SetURL("http://other.test/login");
    EXPECT_EQ(m_http.Post("application/x-www-form-urlencoded", "user=ann&password=x%26y"), 302);
    EXPECT_EQ(Sent(), "POST /login HTTP/1.0\r\n"
                      "Host: other.test\r\n"
                      "Accept: */*\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 23\r\n"
                      "Connection: close\r\n"
                      "\r\n"
                      "user=ann&password=x%26y");
    EXPECT_EQ(jar.CookieHeader("http://other.test/", CookieClockNow()), "member=1");
    // The next GET is a GET again, without the fields.
    m_http.SetURL("http://other.test/members/");
    m_http.Get();
    EXPECT_EQ(Sent().find("Content-"), std::string::npos) << Sent();
}

TEST(TagHTTPLive, SignInPostsFollowsRedirectsAndKeepsTheCookies)
{
    THXTestServer server(
        [](const TRecordedRequest& request) -> TReply
        {
            if (request.Method == "POST" && request.Target == "/login")
            {
                if (request.Body != "user=ann&password=secret")
                    return TReply::Text(403, "wrong password");
                return TReply().Send(test::ResponseHead(303, {{"Location", "/welcome"},
                                                              {"Set-Cookie", "session=s-123; Path=/; HttpOnly"},
                                                              {"Content-Length", "0"}}));
            }
            if (request.Method == "GET" && request.Target == "/welcome")
                return TReply::Text(request.Header("Cookie") == "session=s-123" ? 200 : 403, "hello");
            return TReply::Text(404, "missing");
        });
    THXCookieJar jar;
    TSignInRequest request;
    request.LoginURL = server.URL("/login");
    request.PostData = "user=ann&password=secret";
    const TSignInResult result = SignIn(request, jar);
    EXPECT_TRUE(result.SignedIn) << result.Error;
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.FinalURL, server.URL("/welcome"));
    EXPECT_EQ(jar.CookieHeader(server.URL("/"), CookieClockNow()), "session=s-123");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].Method, "GET");

    // A wrong password is answered 403: no sign-in, and it says so.
    THXCookieJar empty;
    request.PostData = "user=ann&password=guess";
    const TSignInResult refused = SignIn(request, empty);
    EXPECT_FALSE(refused.SignedIn);
    EXPECT_NE(refused.Error.find("403"), std::string::npos) << refused.Error;
    EXPECT_TRUE(empty.Empty());
}

TEST_F(TagHTTPTest, ExtraHeaderLinesGoAfterTheAgentAndRefusedOnesNever)
{
    Answer(kOk + "\r\n");
    m_http.SetURL("http://site.test/x");
    m_http.SetUserAgent("Agent");
    // As a task file edited by hand may hold them: only well-formed lines that do not
    // name a field the client frames itself go out.
    m_http.SetExtraHeaders({"X-One: 1", "Host: elsewhere", "cookie: a=b", "Content-Length: 9",
                            "Transfer-Encoding: chunked", "X-Two: a\r\nX-Injected: 1", "no colon", ": empty",
                            "Bad Name: x", "Accept-Language: fr"});
    m_http.Get();
    EXPECT_EQ(Sent(), "GET /x HTTP/1.0\r\n"
                      "Host: site.test\r\n"
                      "Accept: */*\r\n"
                      "User-Agent: Agent\r\n"
                      "X-One: 1\r\n"
                      "Accept-Language: fr\r\n"
                      "Connection: close\r\n"
                      "\r\n");
    EXPECT_EQ(ExtraHeaderProblem("X-Ok: fine\tvalue"), "");
    EXPECT_NE(ExtraHeaderProblem("HOST: x").find("Host"), std::string::npos);
}

TEST_F(TagHTTPTest, LongLinesGoWholeAndValuesCannotBreakLines)
{
    Answer(kOk + "\r\n");
    const std::string path = "/" + std::string(400, 'p');
    const std::string agent = std::string(300, 'a');
    const std::string user = std::string(300, 'u');
    m_http.SetURL("http://site.test" + path);
    m_http.SetUserAgent(agent + "\r\nX-Injected: 1");
    m_http.SetIfModifiedSince("yesterday\n");
    m_http.Get(user, "pw");
    EXPECT_EQ(Sent(), "GET " + path + " HTTP/1.0\r\n" + "Host: site.test\r\n" + "Authorization: Basic " +
                          EncodeBase64(user + ":pw") + "\r\n" + "Accept: */*\r\n" + "User-Agent: " + agent +
                          "X-Injected: 1\r\n" + "If-Modified-Since: yesterday\r\n" + "Connection: close\r\n\r\n");
}

TEST_F(TagHTTPTest, StatusCodeAndHeaderLines)
{
    m_http.SetURL("http://site.test/");
    Answer("HTTP/1.1 206 Partial Content\r\nContent-Length: 0\r\nX-A: 1\r\n\r\n");
    EXPECT_EQ(m_http.Get(), 206);
    EXPECT_EQ(m_http.Headers(), (TStringList{"HTTP/1.1 206 Partial Content", "Content-Length: 0", "X-A: 1", ""}));

    Answer("\r\n");
    EXPECT_EQ(m_http.Head(), -1);
    EXPECT_EQ(m_http.Headers(), TStringList{""});

    const std::vector<std::pair<std::string, int>> statusLines = {
        {"HTTP/1.0  404   Not Found", 404},
        {"HTTP/1.0", -1},
        {"HTTP/1.0 abc", -1},
        {"HTTP/1.0 302", 302},
        {"200 bare", -1},
        {"ICY 200 OK", 200},
    };
    for (const auto& [statusLine, code] : statusLines)
    {
        Answer(statusLine + "\n\n"); // bare LF line ends work too
        EXPECT_EQ(m_http.Head(), code) << statusLine;
        EXPECT_EQ(m_http.Headers().front(), statusLine);
    }

    // The server closing before the empty line ends the header lines.
    Answer("HTTP/1.0 500 Oops\r\nX-B: 2\r\n");
    EXPECT_EQ(m_http.Head(), 500);
    EXPECT_EQ(m_http.Headers(), (TStringList{"HTTP/1.0 500 Oops", "X-B: 2", ""}));
}

TEST_F(TagHTTPTest, HeaderValueLookup)
{
    m_http.SetURL("http://site.test/");
    Answer(kOk + "content-TYPE: text/html\r\n"
                 "X-Folded: first part\r\n"
                 " second part \r\n"
                 "\tthird part\r\n"
                 "Content-Length:3\r\n"
                 "X-Empty:\r\n"
                 "X-Twice: one\r\n"
                 "X-Twice: two\r\n"
                 "\r\nabc");
    m_http.Get();
    EXPECT_EQ(m_http.HeaderValue("Content-Type"), "text/html");
    EXPECT_EQ(m_http.HeaderValue("CONTENT-TYPE:"), "text/html");
    EXPECT_EQ(m_http.HeaderValue("X-Folded"), "first part second part third part");
    EXPECT_EQ(m_http.HeaderValue("Content-Length"), "3");
    EXPECT_EQ(m_http.HeaderValue("X-Empty"), "");
    EXPECT_EQ(m_http.HeaderValue("X-Twice"), "one");
    EXPECT_EQ(m_http.HeaderValue("Content"), "");
    EXPECT_EQ(m_http.HeaderValue("Missing"), "");
    EXPECT_EQ(Body(), "abc");
}

TEST_F(TagHTTPTest, ChunkedBodies)
{
    m_http.SetURL("http://site.test/");
    const std::string chunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {chunked + "4\r\nWiki\r\n0\r\n\r\n", "Wiki"},
        {chunked + "4\r\nWiki\r\na\r\n0123456789\r\n1F\r\n" + std::string(31, 'z') + "\r\n0\r\n\r\n",
         "Wiki0123456789" + std::string(31, 'z')},
        // Name and value in other cases.
        {kOk + "transfer-encoding: Gzip, CHUNKED\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "abc"},
        // Blanks after the size are trimmed; the trailer after the last chunk is not read.
        {chunked + "3  \r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", "abc"},
        // Size lines that are not plain hexadecimal numbers end the body.
        {chunked + "4;name=value\r\nWiki\r\n0\r\n\r\n", ""},
        {chunked + "2\r\nab\r\n 2\r\ncd\r\n0\r\n\r\n", "ab"},
        {chunked + "2\r\nab\r\nzz\r\ncd\r\n0\r\n\r\n", "ab"},
        {chunked + "-4\r\nWiki\r\n0\r\n\r\n", ""},
        {chunked + "FFFFFFFF\r\nWiki\r\n0\r\n\r\n", ""},
        {chunked + "123456789ABCDEF01\r\nWiki\r\n0\r\n\r\n", ""},
    };
    for (const auto& [answer, body] : cases)
    {
        Answer(answer);
        EXPECT_EQ(m_http.Get(), 200) << answer;
        EXPECT_EQ(Body(), body) << answer;
        // The same, handed out one byte per read.
        Answer(answer, true, 1);
        EXPECT_EQ(m_http.Get(), 200) << answer;
        EXPECT_EQ(Body(), body) << answer;
    }

    // A chunked body the server closes before its last chunk is cut short: the
    // exchange fails and what arrived stays in Body.
    const std::vector<std::pair<std::string, std::string>> cutShort = {
        // A huge chunk that breaks off.
        {chunked + "7FFFFFFF\r\npartial", "partial"},
        // Inside a size line.
        {chunked + "2\r\nab\r\n1", "ab"},
        // After a whole chunk, before the next size line.
        {chunked + "4\r\nWiki\r\n", "Wiki"},
        {chunked + "4\r\nWiki", "Wiki"},
    };
    for (const auto& [answer, body] : cutShort)
    {
        for (const std::size_t perRead : {std::numeric_limits<std::size_t>::max(), std::size_t{1}})
        {
            Answer(answer, true, perRead);
            const ESocketError error = CatchSocketError([&] { m_http.Get(); });
            EXPECT_EQ(error.Code(), kErrClosedEarly) << answer;
            EXPECT_STREQ(error.what(), "Connection closed before the end of the response") << answer;
            EXPECT_EQ(Body(), body) << answer;
        }
    }
}

TEST_F(TagHTTPTest, ContentLengthAndReadUntilClose)
{
    m_http.SetURL("http://site.test/");
    m_http.SetTimeOut(1);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Content-Length: 5\r\n\r\nhello", "hello"},
        // A server that sends more than it announced: only the announced bytes count.
        {"Content-Length: 5\r\n\r\nhello and more", "hello"},
        {"\r\nuntil the end", "until the end"},
        {"Content-Length: -3\r\n\r\nnegative", "negative"},
        {"Content-Length: many\r\n\r\nnot a number", "not a number"},
        {"Content-Length: 99999999999999999999\r\n\r\ntoo big", "too big"},
    };
    for (const auto& [rest, body] : cases)
    {
        Answer(kOk + rest);
        EXPECT_EQ(m_http.Get(), 200) << rest;
        EXPECT_EQ(Body(), body) << rest;
        EXPECT_EQ(m_http.Body().Position(), 0);
    }

    // One that closes before the announced length is cut short: the exchange fails
    // (the transfer records the bytes as incomplete) and what arrived stays in Body.
    std::vector<std::string> errors;
    m_http.OnError = [&](TagSocket&, std::string& message) { errors.push_back(message); };
    Answer(kOk + "Content-Length: 500\r\n\r\nhello");
    const ESocketError error = CatchSocketError([&] { m_http.Get(); });
    EXPECT_EQ(error.Code(), kErrClosedEarly);
    EXPECT_EQ(Body(), "hello");
    EXPECT_EQ(errors, std::vector<std::string>{"Connection closed before the end of the response"});
    Answer(kOk + "Content-Length: 500\r\n\r\n");
    EXPECT_EQ(CatchSocketError([&] { m_http.Get(); }).Code(), kErrClosedEarly);
    EXPECT_EQ(Body(), "");
    // HEAD announces a length it never sends.
    Answer(kOk + "Content-Length: 500\r\n\r\n");
    EXPECT_EQ(m_http.Head(), 200);

    // A server that keeps the connection open: a complete body ends the exchange,
    // an empty one needs no wait at all, and HEAD reads no body.
    Answer(kOk + "Content-Length: 5\r\n\r\nhello", false);
    EXPECT_EQ(m_http.Get(), 200);
    EXPECT_EQ(Body(), "hello");
    Answer(kOk + "Content-Length: 0\r\n\r\n", false);
    EXPECT_EQ(m_http.Get(), 200);
    EXPECT_EQ(Body(), "");
    Answer(kOk + "Content-Length: 10\r\n\r\n", false);
    EXPECT_EQ(m_http.Head(), 200);
}

TEST_F(TagHTTPTest, HostileHeadersFailClearly)
{
    m_http.SetURL("http://site.test/");
    m_http.SetTimeOut(1);
    std::vector<std::string> errors;
    m_http.OnError = [&](TagSocket&, std::string& message) { errors.push_back(message); };

    Answer(kOk + "X-Long: " + std::string(20000, 'x') + "\r\n\r\n");
    auto error = CatchSocketError([&] { m_http.Get(); });
    EXPECT_EQ(error.Code(), 57013);
    EXPECT_STREQ(error.what(), "Line too long");
    EXPECT_TRUE(m_stream->WasShutDown());
    EXPECT_EQ(m_http.Headers(), TStringList{"HTTP/1.0 200 OK"});

    // A line that never ends, from a server that never closes.
    Answer(kOk + std::string(kMaxLineBytes + 10, 'y'), false);
    EXPECT_EQ(CatchSocketError([&] { m_http.Get(); }).Code(), 57013);

    std::string endless = kOk;
    for (int i = 0; i < 1000; ++i)
        endless += "X-Header-" + std::to_string(i) + ": v\r\n";
    Answer(endless, false);
    error = CatchSocketError([&] { m_http.Get(); });
    EXPECT_EQ(error.Code(), 57014);
    EXPECT_STREQ(error.what(), "Too many header lines");
    EXPECT_EQ(m_http.Headers().size(), kMaxHeaderLines);
    EXPECT_TRUE(m_stream->WasShutDown());
    EXPECT_EQ(errors, (std::vector<std::string>{"Line too long", "Line too long", "Too many header lines"}));

    // A header the server closes inside a line is cut short; nothing of it is taken
    // for body bytes.
    errors.clear();
    for (const std::string& cut :
         {kOk + "Content-Ty", std::string("HTTP/1.0 20"), kOk + "Content-Type: text/html\r", kOk + "X: 1\r\nY"})
    {
        for (const std::size_t perRead : {std::numeric_limits<std::size_t>::max(), std::size_t{1}})
        {
            Answer(cut, true, perRead);
            error = CatchSocketError([&] { m_http.Get(); });
            EXPECT_EQ(error.Code(), kErrClosedEarly) << cut;
            EXPECT_EQ(Body(), "") << cut;
            EXPECT_TRUE(m_stream->WasShutDown()) << cut;
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>(8, "Connection closed before the end of the response"));
    // A server that closes without answering at all gives no status, as before.
    Answer("");
    EXPECT_EQ(m_http.Get(), -1);
    EXPECT_EQ(m_http.Headers(), TStringList{""});

    // The limit is on lines, not on what a normal response sends.
    std::string many = kOk;
    for (std::size_t i = 0; i + 2 < kMaxHeaderLines; ++i)
        many += "X-" + std::to_string(i) + ": v\r\n";
    Answer(many + "\r\nok");
    EXPECT_EQ(m_http.Get(), 200);
    EXPECT_EQ(m_http.Headers().size(), kMaxHeaderLines);
    EXPECT_EQ(Body(), "ok");
}

TEST_F(TagHTTPTest, StalledBodyTimesOutAndKeepsWhatArrived)
{
    m_http.SetURL("http://site.test/");
    m_http.SetTimeOut(1);
    std::vector<std::string> events;
    m_http.OnError = [&](TagSocket&, std::string& message) { events.push_back("Error:" + message); };
    m_http.OnClosing = [&](TagSocket&) { events.push_back("Closing"); };
    Answer(kOk + "Content-Length: 100\r\n\r\n0123456789", false);
    try
    {
        m_http.Get();
        ADD_FAILURE() << "no time-out";
    }
    catch (const ETimedOutError& error)
    {
        EXPECT_STREQ(error.what(), "Operation timed out");
    }
    EXPECT_EQ(Body(), "0123456789");
    EXPECT_EQ(m_http.HeaderValue("Content-Length"), "100");
    EXPECT_TRUE(m_stream->WasShutDown());
    EXPECT_EQ(m_http.Handle(), -1);
    EXPECT_EQ(events, (std::vector<std::string>{"Error:Operation timed out", "Closing"}));

    // The next exchange starts with nothing from the failed one.
    Answer("", false);
    EXPECT_THROW(m_http.Get(), ETimedOutError);
    EXPECT_EQ(Body(), "");
    EXPECT_TRUE(m_http.Headers().empty());
}

TEST_F(TagHTTPTest, ResumeFileIsOverwrittenFromTheRange)
{
    const test::TTempFolder folder;
    const std::string partial = folder.WriteFile("partial.bin", "0123456789");
    m_http.SetURL("http://site.test/file.bin");
    m_http.SetRange(4);
    m_http.SetResumeFile(partial);
    m_http.SetIfRange("Wed, 21 Oct 2015 07:28:00 GMT");
    Answer("HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\nContent-Length: 6\r\n\r\nABCDEF");
    EXPECT_EQ(m_http.Get(), 206);
    EXPECT_EQ(Body(), "0123ABCDEF");
    EXPECT_TRUE(m_http.Resumed());
    EXPECT_EQ(m_http.Body().Position(), 0);
    EXPECT_NE(Sent().find("\r\nRange:Bytes=4-\r\nIf-Range: Wed, 21 Oct 2015 07:28:00 GMT\r\n"), std::string::npos);

    // A chunked resume, and an offset past the end of a short file.
    Answer("HTTP/1.0 206 Partial Content\r\nTransfer-Encoding: chunked\r\ncontent-range: Bytes=12-13/14\r\n\r\n"
           "2\r\nXY\r\n0\r\n\r\n");
    m_http.SetRange(12);
    m_http.Get();
    EXPECT_EQ(Body(), std::string("0123456789\0\0XY", 14));
    EXPECT_TRUE(m_http.Resumed());

    // Any answer that does not carry on from the range is the resource from its
    // first byte: a 200 (the range ignored, or If-Range not met), a 206 from
    // elsewhere or without Content-Range.
    m_http.SetRange(4);
    for (const std::string answer : {"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nABCDEF",
                                     "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 0-5/6\r\n\r\nABCDEF",
                                     "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 5-10/11\r\n\r\nABCDEF",
                                     "HTTP/1.0 206 Partial Content\r\n\r\nABCDEF"})
    {
        Answer(answer);
        m_http.Get();
        EXPECT_EQ(Body(), "ABCDEF") << answer;
        EXPECT_FALSE(m_http.Resumed()) << answer;
    }

    // Without the file, or without a range, the body is only what arrives.
    Answer("HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\n\r\nABCDEF");
    m_http.SetResumeFile(folder.Folder() + "missing.bin");
    m_http.Get();
    EXPECT_EQ(Body(), "ABCDEF");
    EXPECT_FALSE(m_http.Resumed());
    m_http.SetResumeFile(partial);
    m_http.SetRange(0);
    m_http.Get();
    EXPECT_EQ(Body(), "ABCDEF");
    // No range, no If-Range line.
    EXPECT_EQ(Sent().find("If-Range"), std::string::npos);
}

TEST_F(TagHTTPTest, EventsOfOneExchange)
{
    std::vector<std::string> events;
    m_http.OnOpen = [&](TagSocket&) { events.push_back("Open"); };
    m_http.OnConnected = [&](TagSocket&) { events.push_back("Connected"); };
    m_http.OnSending = [&](TagSocket&) { events.push_back("Sending"); };
    m_http.OnClosing = [&](TagSocket&) { events.push_back("Closing"); };
    m_http.OnClosed = [&](TagSocket&) { events.push_back("Closed"); };
    m_http.SetURL("http://site.test/");
    Answer(kOk + "Content-Length: 2\r\n\r\nok");
    m_http.Get();
    // The body read reports "Closed" when it is complete, the close itself after.
    EXPECT_EQ(events, (std::vector<std::string>{"Open", "Connected", "Sending", "Closed", "Closing", "Closed"}));
    events.clear();
    m_http.Head();
    EXPECT_EQ(events, (std::vector<std::string>{"Open", "Connected", "Sending", "Closing", "Closed"}));
}

// ---- Against the local server ----

TEST(TagHTTPLive, HeadAndGetAgainstTheLocalServer)
{
    const test::TTempFolder folder;
    const std::string content = "<html><body>The whole page</body></html>";
    const std::string lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
    THXTestServer server(
        [&](const TRecordedRequest& request)
        {
            if (request.Target == "/page.html")
                return test::ResourceReply(request, content, lastModified);
            if (request.Target == "/chunked")
                return TReply::Chunked(200, {"first ", "second ", std::string(10000, 'c')});
            if (request.Target == "/moved")
                return TReply::Redirect(302, "http://elsewhere.test/new");
            if (request.Target == "/short")
                return TReply().Send(test::ResponseHead(200, {{"Content-Length", "100"}}) + "only this");
            return TReply::Text(404, "no");
        });
    TagHTTP http;
    http.SetUserAgent("Harbex test");

    http.SetURL(server.URL("/page.html"));
    EXPECT_EQ(http.Head(), 200);
    EXPECT_EQ(http.HeaderValue("Last-Modified"), lastModified);
    EXPECT_EQ(http.Get(), 200);
    EXPECT_EQ(http.Body().Bytes(), content);
    ASSERT_TRUE(server.WaitForRequests(2, 5s));
    const auto requests = server.Requests();
    EXPECT_EQ(requests.at(0).Raw, "HEAD /page.html HTTP/1.0\r\n"
                                  "Host: " +
                                      server.HostPort() +
                                      "\r\n"
                                      "Accept: */*\r\n"
                                      "User-Agent: Harbex test\r\n"
                                      "Connection: close\r\n"
                                      "\r\n");
    EXPECT_EQ(requests.at(1).Method, "GET");

    http.SetIfModifiedSince(lastModified);
    EXPECT_EQ(http.Get(), 304);
    EXPECT_EQ(http.Body().Size(), 0);
    http.SetIfModifiedSince("");

    const std::string partial = folder.WriteFile("page.part", content.substr(0, 10));
    http.SetRange(10);
    http.SetResumeFile(partial);
    EXPECT_EQ(http.Get(), 206);
    EXPECT_EQ(http.Body().Bytes(), content);
    EXPECT_EQ(server.Requests().back().Header("Range"), "Bytes=10-");
    http.SetRange(0);

    http.SetURL(server.URL("/chunked"));
    EXPECT_EQ(http.Get(), 200);
    EXPECT_EQ(http.Body().Bytes(), "first second " + std::string(10000, 'c'));

    http.SetURL(server.URL("/moved"));
    EXPECT_EQ(http.Get(), 302);
    EXPECT_EQ(http.HeaderValue("location"), "http://elsewhere.test/new");

    http.SetURL(server.URL("/short"));
    EXPECT_THROW(http.Get(), ESocketError);
    EXPECT_EQ(http.HeaderValue("Content-Length"), "100");
    EXPECT_EQ(http.Body().Bytes(), "only this");

    http.SetURL(server.URL("/nothing"));
    EXPECT_EQ(http.Get(), 404);
    EXPECT_EQ(http.Handle(), -1);
}

TEST(TagHTTPLive, ThroughALocalProxy)
{
    // The test server stands in for the proxy: what matters is what it is asked.
    THXTestServer proxy({TReply::Text(200, "via proxy")});
    TagHTTP http;
    http.SetProxy(proxy.HostPort());
    http.SetProxyUserName("me");
    http.SetProxyPassword("secret");
    http.SetURL("http://far.test:8080/a?b=1");
    EXPECT_EQ(http.Get(), 200);
    EXPECT_EQ(http.Body().Bytes(), "via proxy");
    ASSERT_TRUE(proxy.WaitForRequests(1, 5s));
    EXPECT_EQ(proxy.Requests().at(0).Raw, "GET http://far.test:8080/a?b=1 HTTP/1.0\r\n"
                                          "Host: far.test:8080\r\n"
                                          "Proxy-Authorization: Basic bWU6c2VjcmV0\r\n"
                                          "Accept: */*\r\n"
                                          "Connection: close\r\n"
                                          "\r\n");
}

TEST(TagHTTPLive, CancelDuringGetClosesAndKeepsThePartialBody)
{
    THXTestServer server({TReply().Send(test::ResponseHead(200, {{"Content-Length", "1000"}}) + "partial").Stall()});
    TagHTTP http;
    http.SetURL(server.URL("/slow"));
    std::atomic<bool> started{false};
    // Cancel once the body's first bytes ("partial", 7 of them) have been received.
    http.OnProgress = [&](TagSocket&, int, std::int64_t transferred)
    {
        if (transferred == 7)
            started = true;
    };
    std::thread canceller(
        [&]
        {
            while (!started)
                std::this_thread::sleep_for(1ms);
            http.Cancel();
        });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http.Get(), ECanceledError);
    canceller.join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_EQ(http.Body().Bytes(), "partial");
    EXPECT_EQ(http.Handle(), -1);
}

} // namespace
} // namespace hx
