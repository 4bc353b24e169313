#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "net/action_timer.h"
#include "net/http_client.h"
#include "net/http_fetch.h"
#include "net/http_head.h"
#include "net/net_error.h"
#include "net/url.h"
#include "support/fake_resolver.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"

namespace vendrix {
namespace {

using test::PeerProcess;
using test::PeerScript;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(Url, SplittingFollowsTheClientsRules) {
  UrlParts p = SplitUrl("hostname/x");
  EXPECT_EQ(p.server, "");
  p = SplitUrl("justahost");
  EXPECT_EQ(p.server, "justahost");
  EXPECT_EQ(p.path, "/");
  p = SplitUrl("http://example.test:8080");
  EXPECT_EQ(p.port, 8080);
  EXPECT_EQ(p.path, "/");
  p = SplitUrl("http://example.test:8080/a?b=c");
  EXPECT_EQ(p.server, "example.test");
  EXPECT_EQ(p.path, "/a?b=c");
  p = SplitUrl("HTTPS://secure.test/x");
  EXPECT_EQ(p.scheme, "HTTPS");
  EXPECT_EQ(p.port, 443);
  p = SplitUrl("ftp://files.test/pub");
  EXPECT_EQ(p.scheme, "ftp");
  EXPECT_EQ(p.port, 80);
  p = SplitUrl("http://[::1]:8080/v6");
  EXPECT_EQ(p.server, "[::1]");
  EXPECT_EQ(p.port, 8080);
  p = SplitUrl("http://host.test:/x");  // an empty port keeps the scheme's
  EXPECT_EQ(p.port, 80);
  EXPECT_EQ(p.error, "");
}

TEST(Url, AUserPartIsCredentialsNeverTheHost) {
  UrlParts p = SplitUrl("http://127.0.0.1:1@127.0.0.1:8080/x");
  EXPECT_EQ(p.server, "127.0.0.1");
  EXPECT_EQ(p.port, 8080);
  EXPECT_EQ(p.user, "127.0.0.1");
  EXPECT_EQ(p.password, "1");
  p = SplitUrl("https://jo%40home:p%3Aw@[::1]/");
  EXPECT_EQ(p.server, "[::1]");
  EXPECT_EQ(p.port, 443);
  EXPECT_EQ(p.user, "jo@home");
  EXPECT_EQ(p.password, "p:w");
  THttpClient http;
  http.SetURL("http://Aladdin:open%20sesame@one.test/");
  EXPECT_EQ(http.URLServer(), "one.test");
  EXPECT_EQ(http.Authorization(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(Url, PortsAreOneTo65535InPlainDigits) {
  for (const char* url :
       {"http://h.test:abc/", "http://h.test:0/", "http://h.test:65536/", "http://h.test:+80/",
        "http://h.test:8O/", "http://h.test:000080/", "http://h.test:80 /"}) {
    EXPECT_EQ(SplitUrl(url).error, "Invalid port in URL.") << url;
  }
  EXPECT_EQ(SplitUrl("http://h.test:65535/").port, 65535);
  EXPECT_EQ(SplitUrl("http://h.test:1").port, 1);
}

TEST(Url, SpacesAndControlsInThePathArePercentEncoded) {
  EXPECT_EQ(SplitUrl("http://h.test/a b/c\td\x7F?q=\xE9 x").path, "/a%20b/c%09d%7F?q=%E9%20x");
  EXPECT_EQ(SplitUrl("http://h.test/already%20encoded").path, "/already%20encoded");
  THttpClient http;
  http.SetURL("http://h.test/two words");
  EXPECT_EQ(http.RequestHead("GET").substr(0, 29), "GET /two%20words HTTP/1.0\r\nHo");
}

TEST(Url, RedirectLocationsResolveAgainstTheAddressAsked) {
  const std::string base = "https://h.test:8443/dir/sub/file.xml?x=1";
  const struct {
    const char* location;
    const char* expected;
  } rows[] = {
      {"http://other.test/a", "http://other.test/a"},
      {"HTTPS://other.test/a#frag", "HTTPS://other.test/a"},
      {"//cdn.test/pad.xml", "https://cdn.test/pad.xml"},
      {"/root.xml", "https://h.test:8443/root.xml"},
      {"/a/../b/./c.xml", "https://h.test:8443/b/c.xml"},
      {"next.xml", "https://h.test:8443/dir/sub/next.xml"},
      {"../up.xml?v=2", "https://h.test:8443/dir/up.xml?v=2"},
      {"../../../../top.xml", "https://h.test:8443/top.xml"},
      {"?page=2", "https://h.test:8443/dir/sub/file.xml?page=2"},
      {"..", "https://h.test:8443/dir/"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ResolveLocation(base, row.location), row.expected) << row.location;
  }
  EXPECT_EQ(ResolveLocation("http://h.test", "pad.xml"), "http://h.test/pad.xml");
}

TEST(HttpHead, RequestLinesWithAndWithoutProxy) {
  THttpClient http;
  http.SetURL("http://example.test:8080/form?a=1");
  http.Accept = "*/*";
  http.Referer = "http://ref.test/";
  http.ExtraHeaders = {"X-One: 1", ".dotted"};
  EXPECT_EQ(http.RequestHead("GET"),
            "GET /form?a=1 HTTP/1.0\r\nHost: example.test:8080\r\nAccept: */*\r\n"
            "User-Agent: Vendrix HTTP Component\r\nReferer: http://ref.test/\r\nX-One: 1\r\n"
            "..dotted\r\n");
  http.ProxyServer = "proxy.test";
  http.SetURL("http://example.test/x");
  EXPECT_EQ(http.RequestHead("GET").substr(0, 56),
            "GET http://example.test/x HTTP/1.0\r\nHost: example.test\r\n");
  http.SetURL("http://example.test:81/x");
  EXPECT_EQ(http.RequestHead("GET").substr(0, 39), "GET http://example.test:81/x HTTP/1.0\r\n");
}

TEST(HttpHead, BasicAuthorizationAndItsReset) {
  THttpClient http;
  http.SetURL("http://one.test/");
  http.SetUser("Aladdin");
  http.SetPassword("open sesame");
  EXPECT_EQ(http.Authorization(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  http.SetURL("http://one.test/other");
  EXPECT_FALSE(http.Authorization().empty());
  http.SetURL("http://two.test/");
  EXPECT_TRUE(http.Authorization().empty());
}

// A name server that never answers: the action still ends at its time-out, or at
// once when interrupted.
TEST(HttpHead, RetryAfterIsAnyRunOfDigits) {
  const char* delays[] = {
      "5", "005", " 120 ", "0", "000000000000000000000030", "9999999999999999999999"};
  const long long seconds[] = {5, 5, 120, 0, 30, kLongRetryAfter};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ParseRetryAfter(delays[i]), seconds[i]) << delays[i];
  for (const char* other : {"", "  ", "+5", "-1", "5s", "1.5", "5 5", "Wed, 21 Oct 2026 07:28 GMT"})
    EXPECT_EQ(ParseRetryAfter(other), -1) << other;
}

TEST(HttpLookup, AStuckLookupEndsWithTheTimeOutOrTheInterruption) {
  test::ScopedResolver resolver;
  resolver->Hang();
  THttpClient http;
  http.SetURL("http://stuck.test/form");
  http.TimeOut = 1;
  std::string error;
  try {
    http.SetAction(THttpActions::httpGet);
  } catch (const EHttpClient& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "10060: Connection timed out");

  http.TimeOut = 60;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    http.SetAction(THttpActions::httpIdle);
  });
  try {
    http.SetAction(THttpActions::httpGet);
  } catch (const EHttpClient& e) {
    error = e.what();
  }
  stopper.join();
  EXPECT_EQ(error, "301: Interrupted");
}

class HttpTest : public ::testing::Test {
 protected:
  HttpTest() {
    Routes(R"({})");
    peer = std::make_unique<PeerProcess>(
        std::vector<std::string>{PeerScript("http_peer.py"), "--routes", dir / "routes.json"});
  }
  void Routes(const std::string& json) { WriteFile(dir / "routes.json", json); }
  std::string Url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(peer->port()) + path;
  }
  std::string LastRequest() {
    std::string last;
    for (int i = 1;; ++i) {
      auto r = ReadFile(
          dir / ("requests/" + std::to_string(peer->port()) + "-" + std::to_string(i) + ".bin"));
      if (!r) return last;
      last = *r;
    }
  }
  // Runs one action; returns "" or the error message.
  std::string Run(THttpClient& http, THttpActions action) {
    try {
      http.SetAction(action);
      return "";
    } catch (const EHttpClient& e) {
      return e.what();
    }
  }

  TempDir dir;
  std::unique_ptr<PeerProcess> peer;
};

TEST_F(HttpTest, GetStreamsTheBodyToTheLocalFileAndCountsBodyBytesOnly) {
  Routes(
      R"({"/ok": {"raw": "HTTP/1.0 200 OK\r\nServer: peer\r\nX-Long: a\r\n  continued\r\nNoColon\r\n\r\nhello body"}})");
  THttpClient http;
  std::vector<std::string> events;
  http.OnConnected = [&](int c, const std::string& t) {
    events.push_back("connected " + std::to_string(c) + " " + t);
  };
  http.OnHeader = [&](const std::string& f, const std::string& v) {
    events.push_back("header [" + f + "] [" + v + "]");
  };
  http.OnStartTransfer = [&] { events.push_back("start"); };
  long long count = 0;
  http.OnTransfer = [&](long long n, std::string_view) { count = n; };
  http.OnEndTransfer = [&] { events.push_back("end"); };
  http.OnDisconnected = [&](int c, const std::string& t) {
    events.push_back("disconnected " + std::to_string(c) + " " + t);
  };
  http.LocalFile = dir / "out.txt";
  http.SetURL(Url("/ok"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(http.StatusLine(), "HTTP/1.0 200 OK");
  EXPECT_EQ(*ReadFile(dir / "out.txt"), "hello body");
  EXPECT_EQ(count, 10);
  EXPECT_EQ(events,
            (std::vector<std::string>{"connected 0 OK", "header [Server] [peer]",
                                      "header [X-Long] [a]", "header [] [ continued]",
                                      "header [NoColon] []", "start", "end", "disconnected 0 OK"}));
  std::string req = LastRequest();
  EXPECT_EQ(req.substr(0, req.find("\r\n\r\n") + 4),
            "GET /ok HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(peer->port()) +
                "\r\nUser-Agent: Vendrix HTTP Component\r\n\r\n");
}

TEST_F(HttpTest, PostSendsLengthTypeAndBody) {
  Routes(R"({"/post": {"raw": "HTTP/1.0 201 Created\r\n\r\n"}})");
  THttpClient http;
  http.SetURL(Url("/post"));
  EXPECT_EQ(Run(http, THttpActions::httpPost), "");
  EXPECT_NE(LastRequest().find("\r\nContent-Length: 0\r\n\r\n"), std::string::npos);
  EXPECT_EQ(LastRequest().find("Content-Type"), std::string::npos);

  WriteFile(dir / "more.bin", "+file");
  http.PostData = "a=1&b=A%26B";
  http.PostDataFile = dir / "more.bin";
  http.ContentType = "application/x-www-form-urlencoded";
  EXPECT_EQ(Run(http, THttpActions::httpPost), "");
  std::string req = LastRequest();
  EXPECT_NE(req.find("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 16\r\n\r\n"
                     "a=1&b=A%26B+file"),
            std::string::npos);
  http.PostDataFile = dir / "missing.bin";
  EXPECT_EQ(Run(http, THttpActions::httpPost), "302: Can't open file for reading/writing.");
}

TEST_F(HttpTest, RepliesOutside2xxFailWithTheStatusText) {
  Routes(R"({"/found": {"raw": "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n"},
             "/moved": {"raw": "HTTP/1.0 302 Moved Temporarily\r\n\r\n"},
             "/missing": {"raw": "HTTP/1.0 404 Not Found\r\n\r\nsorry"},
             "/nospace": {"raw": "HTTP/1.0\r\n\r\n"},
             "/close": {"raw": ""}})");
  THttpClient http;
  std::string body;
  http.OnTransfer = [&](long long, std::string_view t) { body += t; };
  http.LocalFile = dir / "never.txt";
  http.SetURL(Url("/found"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "151: 302 Found");
  http.SetURL(Url("/moved"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "151: 302 Moved Temporarily");
  http.SetURL(Url("/missing"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "151: 404 Not Found");
  EXPECT_EQ(body, "sorry");
  EXPECT_FALSE(ReadFile(dir / "never.txt"));
  http.SetURL(Url("/nospace"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "157: Reply has an invalid status line.");
  http.SetURL(Url("/close"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(http.StatusLine(), "");
}

TEST_F(HttpTest, AStatusCodeIsExactlyThreeDigits) {
  Routes(R"({"/four": {"raw": "HTTP/1.0 2000 OK\r\n\r\nbody"},
             "/two": {"raw": "HTTP/1.0 20 OK\r\n\r\nbody"},
             "/letters": {"raw": "HTTP/1.0 2xx OK\r\n\r\nbody"},
             "/bare": {"raw": "HTTP/1.0 200\r\n\r\nbody"}})");
  THttpClient http;
  http.LocalFile = dir / "status.txt";
  for (const char* path : {"/four", "/two", "/letters"}) {
    http.SetURL(Url(path));
    EXPECT_EQ(Run(http, THttpActions::httpGet), "157: Reply has an invalid status line.") << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "status.txt"));
  http.SetURL(Url("/bare"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(*ReadFile(dir / "status.txt"), "body");
}

TEST_F(HttpTest, AChunkedReplyIsDecodedOrFails) {
  Routes(
      R"({"/chunks": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;name=x\r\nhello\r\n7 \r\n, world\r\nA\r\n and more!\r\n0\r\nX-Trailer: dropped\r\n\r\n"},
             "/sign": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n"},
             "/prefix": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n"},
             "/huge": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\nhello"},
             "/noend": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX\r\n0\r\n\r\n"},
             "/cut": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
             "/gzip": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
             "/missing": {"raw": "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nsorry\r\n0\r\n\r\n"}})");
  const std::string target = dir / "chunked.txt";
  THttpClient http;
  http.LocalFile = target;
  std::string seen;
  long long count = 0;
  http.OnTransfer = [&](long long n, std::string_view t) {
    count = n;
    seen += t;
  };
  http.SetURL(Url("/chunks"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(*ReadFile(target), "hello, world and more!");
  EXPECT_EQ(count, 22);

  WriteFile(target, "the old file");
  const std::string bad = "158: Reply has an invalid chunked body (";
  const std::pair<const char*, std::string> failures[] = {
      {"/sign", bad + "chunk size \"+5\")."},
      {"/prefix", bad + "chunk size \"0x5\")."},
      {"/huge", bad + "chunk size \"1000000000000000\")."},
      {"/noend", bad + "no line end after a chunk)."},
      {"/cut", "10054: the server closed the connection before the reply was complete"},
      {"/gzip", "158: Reply uses a Transfer-Encoding other than chunked."}};
  for (const auto& [path, error] : failures) {
    http.SetURL(Url(path));
    EXPECT_EQ(Run(http, THttpActions::httpGet), error) << path;
  }
  EXPECT_EQ(*ReadFile(target), "the old file");
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));

  seen.clear();
  http.SetURL(Url("/missing"));  // a failed reply's body is decoded for OnTransfer too
  EXPECT_EQ(Run(http, THttpActions::httpGet), "151: 404 Not Found");
  EXPECT_EQ(seen, "sorry");
}

TEST_F(HttpTest, AUserPartInTheUrlIsSentAsCredentials) {
  Routes(R"({"/private": {"raw": "HTTP/1.0 200 OK\r\n\r\n"}})");
  THttpClient http;
  http.SetURL("http://127.0.0.1:1@127.0.0.1:" + std::to_string(peer->port()) + "/private");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_NE(LastRequest().find("\r\nAuthorization: Basic MTI3LjAuMC4xOjE=\r\n"), std::string::npos);
  http.SetURL("http://127.0.0.1:abc/");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "159: Invalid port in URL.");
}

TEST_F(HttpTest, OversizedHeadsFailInsteadOfGrowing) {
  std::string many = "HTTP/1.0 200 OK\\r\\n";
  for (int i = 0; i < 150; ++i) many += "X-H: v\\r\\n";
  Routes(R"({"/longline": {"raw": "HTTP/1.0 200 OK\r\nX: )" + std::string(20000, 'a') +
         R"(\r\n\r\n"}, "/many": {"raw": ")" + many + R"(\r\n"}})");
  THttpClient http;
  http.SetURL(Url("/longline"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "154: Reply head line longer than 8192 bytes.");
  http.SetURL(Url("/many"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "155: Reply head has more than 100 header lines.");
  // A line over the limit that arrives in one piece with its ending.
  Routes(
      R"({"/onepiece": {"raw": "HTTP/1.0 200 OK\r\nX: )" + std::string(9000, 'a') +
      R"(\r\n\r\nbody"}, "/chatty": {"raw": "HTTP/1.0 200 OK\r\n", "stream": "X-More: y\r\n"}})");
  http.SetURL(Url("/onepiece"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "154: Reply head line longer than 8192 bytes.");
  http.SetURL(Url("/chatty"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "155: Reply head has more than 100 header lines.");
}

TEST_F(HttpTest, ABodyCutShortNeverReplacesTheFile) {
  Routes(R"({"/short": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n)" +
         std::string(500, 's') + R"("},
             "/reset": {"raw": "HTTP/1.0 200 OK\r\n\r\npartial body", "then": "reset"},
             "/exact": {"raw": "HTTP/1.0 200 OK\r\ncontent-length:  5 \r\n\r\nhello and more"},
             "/cuthead": {"raw": "HTTP/1.0 200 OK\r\nServer: x\r\n"},
             "/badlength": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 5x\r\n\r\nhello"},
             "/twolengths": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!"},
             "/head": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\n"}})");
  const std::string target = dir / "file.bin";
  WriteFile(target, "the old file");
  THttpClient http;
  http.LocalFile = target;
  std::vector<int> disconnects;
  http.OnDisconnected = [&](int c, const std::string&) { disconnects.push_back(c); };
  http.SetURL(Url("/short"));
  EXPECT_EQ(Run(http, THttpActions::httpGet),
            "10054: the server closed the connection before the reply was complete (the body ended "
            "after 500 of 1000 bytes)");
  EXPECT_EQ(disconnects, std::vector<int>{10054});
  http.SetURL(Url("/reset"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "10054: Connection reset by peer");
  http.SetURL(Url("/cuthead"));
  EXPECT_EQ(Run(http, THttpActions::httpGet),
            "10054: the server closed the connection before the reply was complete (it ended "
            "inside its head)");
  http.SetURL(Url("/badlength"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "156: Reply has an invalid Content-Length.");
  http.SetURL(Url("/twolengths"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "156: Reply has an invalid Content-Length.");
  EXPECT_EQ(*ReadFile(target), "the old file");
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));

  http.SetURL(Url("/exact"));  // the length ends the body; what follows is not part of it
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(*ReadFile(target), "hello");
  http.SetURL(Url("/head"));  // a HEAD reply has no body whatever its length says
  EXPECT_EQ(Run(http, THttpActions::httpHead), "");
}

TEST_F(HttpTest, LocalFileFailuresFailTheAction) {
  Routes(R"({"/ok": {"raw": "HTTP/1.0 200 OK\r\n\r\nbody"}})");
  THttpClient http;
  std::vector<std::string> errors;
  http.OnError = [&](int c, const std::string& t) {
    errors.push_back(std::to_string(c) + " " + t);
  };
  http.LocalFile = dir / "no/such/folder/out.txt";
  http.SetURL(Url("/ok"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "302: Can't open file for reading/writing.");
  EXPECT_EQ(errors, std::vector<std::string>{"302 Can't open file for reading/writing."});
}

// Past the file size limit the system ends a writing process with SIGXFSZ; the
// download must fail instead, in a child process so that the limit stays there.
TEST_F(HttpTest, AFileSizeLimitFailsTheDownloadInsteadOfEndingTheProcess) {
  Routes(R"({"/big": {"head": "HTTP/1.0 200 OK", "body_bytes": 1048576}})");
  const std::string out = dir / "big.bin";
  pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    THttpClient http;
    http.LocalFile = out;
    http.SetURL(Url("/big"));
    ::_exit(Run(http, THttpActions::httpGet) == "27: Error writing to LocalFile" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".part"));
}

TEST_F(HttpTest, LineBreaksInTheUrlOrAHeaderAreRefusedBeforeAnythingIsSent) {
  Routes(R"({"/ok": {"raw": "HTTP/1.0 200 OK\r\n\r\n"}})");
  THttpClient http;
  int connects = 0;
  http.OnConnected = [&](int, const std::string&) { ++connects; };
  http.SetURL(Url("/ok HTTP/1.0\r\nX-Injected: 1\r\nX:"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "162: URL holds a CR, LF or NUL character.");
  http.SetURL(Url("/ok"));
  http.UserAgent = "agent\nX-Injected: 1";
  EXPECT_EQ(Run(http, THttpActions::httpGet), "162: User-Agent holds a CR, LF or NUL character.");
  http.UserAgent = "agent";
  http.ExtraHeaders = {"X-One: 1\r\nX-Injected: 1"};
  EXPECT_EQ(Run(http, THttpActions::httpPost),
            "162: An extra header holds a CR, LF or NUL character.");
  http.ExtraHeaders.clear();
  http.ContentType = std::string("text/plain\0x", 12);
  EXPECT_EQ(Run(http, THttpActions::httpPost),
            "162: Content-Type holds a CR, LF or NUL character.");
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(LastRequest(), "");
}

TEST_F(HttpTest, TheTimeOutBoundsTheWholeActionAgainstAnEndlessReply) {
  Routes(R"({"/endless": {"raw": "HTTP/1.0 200 OK\r\n\r\n", "stream": "more data "}})");
  THttpClient http;
  http.TimeOut = 1;
  http.LocalFile = dir / "endless.txt";
  http.SetURL(Url("/endless"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "10060: Connection timed out");
  EXPECT_FALSE(std::filesystem::exists(dir / "endless.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "endless.txt.part"));
}

TEST_F(HttpTest, UrlAndSchemeFailures) {
  THttpClient http;
  http.SetURL("hostname/x");
  EXPECT_EQ(Run(http, THttpActions::httpGet),
            "152: No server speci"
            "fied in URL.");
  http.SetURL("gopher://127.0.0.1/");
  EXPECT_EQ(Run(http, THttpActions::httpGet),
            "153: Speci"
            "fied URLScheme is invalid.");
  http.SetURL("http://127.0.0.1:1/");  // nothing listens on port 1
  int connected = -1;
  http.OnConnected = [&](int c, const std::string&) { connected = c; };
  EXPECT_EQ(Run(http, THttpActions::httpGet), "10061: Connection refused");
  EXPECT_EQ(connected, 10061);
}

TEST_F(HttpTest, AProxyGetsTheFullUrl) {
  Routes(R"({"/via": {"raw": "HTTP/1.0 200 OK\r\n\r\n"}})");
  THttpClient http;
  http.ProxyServer = "127.0.0.1";
  http.ProxyPort = static_cast<std::uint16_t>(peer->port());
  http.SetURL("http://far.example/via");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(LastRequest().substr(0, 54),
            "GET http://far.example/via HTTP/1.0\r\nHost: far.example");
}

TEST_F(HttpTest, InterruptionFromAnotherThreadEndsTheWaitAndTheNextActionWorks) {
  Routes(R"({"/slow": {"sleep": 30}, "/ok": {"raw": "HTTP/1.0 200 OK\r\n\r\n"}})");
  THttpClient http;
  http.SetURL(Url("/slow"));
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    http.SetAction(THttpActions::httpIdle);
  });
  EXPECT_EQ(Run(http, THttpActions::httpGet), "301: Interrupted");
  stopper.join();
  http.SetURL(Url("/ok"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
}

TEST_F(HttpTest, TheTimeoutHelperSetsTheFlagAndInterrupts) {
  Routes(R"({"/slow": {"sleep": 30}})");
  THttpClient http;
  http.SetURL(Url("/slow"));
  std::atomic<bool> timedOut{false};
  std::string result;
  {
    HttpTimeout timer(std::chrono::milliseconds(200), timedOut,
                      [&] { http.SetAction(THttpActions::httpIdle); });
    result = Run(http, THttpActions::httpGet);
  }
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(result, "301: Interrupted");
}

class HttpsTest : public HttpTest {
 protected:
  HttpsTest() : certs(dir.path()) {
    tls = std::make_unique<PeerProcess>(
        std::vector<std::string>{PeerScript("http_peer.py"), "--routes", dir / "routes.json",
                                 "--cert", certs.serverPem, "--key", certs.serverKey});
    bad = std::make_unique<PeerProcess>(
        std::vector<std::string>{PeerScript("http_peer.py"), "--routes", dir / "routes.json",
                                 "--cert", certs.selfSignedPem, "--key", certs.selfSignedKey});
    Routes(R"({"/secure": {"raw": "HTTP/1.0 200 OK\r\n\r\nsecret"}})");
  }
  test::TestCertificates certs;
  std::unique_ptr<PeerProcess> tls, bad;
};

TEST_F(HttpsTest, GoodCertificatesPassAndBadOnesFail) {
  THttpClient http;
  std::string body;
  http.OnTransfer = [&](long long, std::string_view t) { body += t; };
  http.CaFile = certs.caPem;
  http.SetURL("https://localhost:" + std::to_string(tls->port()) + "/secure");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(body, "secret");
  http.SetURL("https://127.0.0.1:" + std::to_string(tls->port()) + "/secure");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");

  http.SetURL("https://localhost:" + std::to_string(bad->port()) + "/secure");
  std::string error = Run(http, THttpActions::httpGet);
  EXPECT_EQ(error.rfind("161: Certificate verify failed: ", 0), 0u) << error;
  THttpClient noCa;
  noCa.SetURL("https://localhost:" + std::to_string(tls->port()) + "/secure");
  EXPECT_EQ(Run(noCa, THttpActions::httpGet).rfind("161: Certificate verify failed", 0), 0u);
}

TEST_F(HttpsTest, TlsEndsDecideWhetherTheBodyIsWhole) {
  Routes(R"({"/nolength": {"raw": "HTTP/1.0 200 OK\r\n\r\nwhole body"},
             "/notified": {"raw": "HTTP/1.0 200 OK\r\n\r\nwhole body", "then": "close_notify"},
             "/short": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort"},
             "/reset": {"raw": "HTTP/1.0 200 OK\r\n\r\npartial", "then": "reset"}})");
  const std::string target = dir / "got.txt";
  THttpClient http;
  http.CaFile = certs.caPem;
  http.LocalFile = target;
  auto url = [&](const std::string& path) {
    return "https://localhost:" + std::to_string(tls->port()) + path;
  };
  // Without a length, a close without close_notify but in order at the TCP level
  // ends the body; with close_notify too.
  http.SetURL(url("/nolength"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(*ReadFile(target), "whole body");
  http.SetURL(url("/notified"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  WriteFile(target, "kept");
  http.SetURL(url("/short"));
  EXPECT_EQ(Run(http, THttpActions::httpGet),
            "10054: the server closed the connection before the reply was complete (the body ended "
            "after 5 of 100 bytes)");
  http.SetURL(url("/reset"));
  EXPECT_EQ(Run(http, THttpActions::httpGet), "10054: Connection reset by peer");
  EXPECT_EQ(*ReadFile(target), "kept");
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

TEST_F(HttpsTest, APeerThatClosesAfterTheHandshakeCannotKillTheProcess) {
  std::signal(SIGPIPE, SIG_DFL);  // a write that raised SIGPIPE would end this program
  PeerProcess closing({PeerScript("http_peer.py"), "--routes", dir / "routes.json", "--cert",
                       certs.serverPem, "--key", certs.serverKey, "--close-after-handshake"});
  THttpClient http;
  http.CaFile = certs.caPem;
  http.PostData = std::string(8 << 20, 'p');
  http.SetURL("https://localhost:" + std::to_string(closing.port()) + "/form");
  EXPECT_EQ(Run(http, THttpActions::httpPost), "10054: Connection reset by peer");
}

TEST_F(HttpsTest, AnIPv6LiteralIsCheckedWithoutItsBrackets) {
  std::unique_ptr<PeerProcess> v6;
  try {
    v6 = std::make_unique<PeerProcess>(std::vector<std::string>{
        PeerScript("http_peer.py"), "--routes", dir / "routes.json", "--cert", certs.serverPem,
        "--key", certs.serverKey, "--host", "::1"});
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  THttpClient http;
  std::string body;
  http.OnTransfer = [&](long long, std::string_view t) { body += t; };
  http.CaFile = certs.caPem;
  http.SetURL("https://[::1]:" + std::to_string(v6->port()) + "/secure");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(body, "secret");
}

TEST_F(HttpsTest, AProxyReplyIsBoundedLikeAnyReplyHead) {
  THttpClient http;
  http.CaFile = certs.caPem;
  http.ProxyServer = "127.0.0.1";
  http.ProxyPort = static_cast<std::uint16_t>(peer->port());
  http.SetURL("https://localhost:" + std::to_string(tls->port()) + "/secure");
  Routes(R"({"CONNECT": {"raw": "HTTP/1.0 200 Connection established\r\n",
                         "stream": "X-Padding: yes\r\n"}})");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "155: Reply head has more than 100 header lines.");
  Routes(R"({"CONNECT": {"raw": "HTTP/1.0 200 OK\r\nX: )" + std::string(9000, 'a') +
         R"(\r\n\r\n"}})");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "154: Reply head line longer than 8192 bytes.");
  Routes(R"({"CONNECT": {"raw": "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"}})");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "151: 407 Proxy Authentication Required");
}

TEST_F(HttpsTest, HttpsGoesThroughAProxyByConnect) {
  THttpClient http;
  std::string body;
  http.OnTransfer = [&](long long, std::string_view t) { body += t; };
  http.CaFile = certs.caPem;
  http.ProxyServer = "127.0.0.1";
  http.ProxyPort = static_cast<std::uint16_t>(peer->port());
  http.SetURL("https://localhost:" + std::to_string(tls->port()) + "/secure");
  EXPECT_EQ(Run(http, THttpActions::httpGet), "");
  EXPECT_EQ(body, "secret");
  EXPECT_EQ(
      LastRequest().rfind("CONNECT localhost:" + std::to_string(tls->port()) + " HTTP/1.0", 0), 0u);
}

}  // namespace
}  // namespace vendrix
