// The page-callable operations that are one request each (profile, people, contacts,
// notifications, push, transfer lists and decisions), called by name through the binding table
// as the page calls them: the request each one sends, and the JSON result or the error text the
// page receives.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/bindings/bindings.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"
#include "helpers/test_http_server.h"

namespace tamrok {
namespace {

using test::ReceivedRequest;
using test::TestResponse;

// Expected for the POST and PUT rows, including those that send no body. The GET and DELETE rows
// carry nullptr instead.
constexpr const char* kJson = "application/json";

// Every test starts signed out, with a fresh home and an App connected to a local server; tests
// that need a user call setSession themselves. app_ is declared last so that it is destroyed
// before the shell and server it was started with.
class ServiceOperations : public ::testing::Test {
 protected:
  // The members are already constructed when this runs, so the server has its address by the time
  // startup() is given it.
  void SetUp() override {
    app_ = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    app_->startup(shell_, test::fixedSources(server_.url()));
  }

  // Puts both outcomes into one string, so a row needs a single expected text. A string result
  // keeps its JSON quotes, as in "BPk", and an operation without a result shows as null. Because
  // of the quotes, a returned string that begins with "error: " could not be mistaken for a
  // failure.
  static std::string show(const Result<json::Value>& r) {
    return r ? r->dump() : "error: " + r.error().text;
  }

  test::TempDir home_;
  test::FakeShell shell_;
  test::TestHttpServer server_;
  std::unique_ptr<App> app_;
};

// Runs all rows through one signed-in App. Each row sets the server's reply, calls the operation
// by name, and then checks both ends: what the page gets back and the single request that arrived.
TEST_F(ServiceOperations, RequestSentAndResultReturned) {
  // The fields are filled by position, so the order of declaration is also the order within a row:
  // the call, the server's reply, the request expected, and the page's result.
  struct Case {
    std::string method;  // the operation called
    // The arguments by position, as a JSON array. Operations without parameters are given an
    // explicit empty array.
    json::Value args;
    TestResponse reply;
    // what must arrive
    std::string wantMethod;
    // The target as it was sent, still escaped. The two parts escape differently: a space is "+"
    // in the query ("a b" gives "a+b") but "%20" in a path segment ("t 1/2" gives "t%201%2F2"). An
    // identifier that is just ".." has its dots escaped as well, since it would otherwise mean the
    // parent path; in "../users/me" escaping the slashes is enough, and the dots stay.
    std::string wantTarget;
    const char* wantContentType;  // nullptr: no Content-Type header
    // An encoded value ends with a line feed, which belongs to the expected text; a request
    // without a body has "" here.
    std::string wantBody;
    // what the page receives: the result as JSON text, or "error: " and the text
    std::string want;
  };
  // The page gets less than this: the empty "email", the null "avatar_url" and the unknown "extra"
  // are all left out, so id, username and online remain. The reverse holds for "online": when a
  // reply lacks it, the page still receives false.
  const std::string user =
      R"({"id":"u1","username":"ann","email":"","avatar_url":null,"online":true,"extra":1})";
  // Here the empty "avatar_url" does reach the page, whereas the contact that has none at all, c2,
  // is returned without the key. The time is written anew: the fraction .500 becomes .5, and the
  // +02:00 offset is kept rather than converted to UTC.
  const std::string contact =
      R"({"id":"c1","user_id":"u2","username":"bo","avatar_url":"","status":"accepted",)"
      R"("online":false,"created_at":"2024-05-01T10:00:00.500+02:00","x":1})";
  // The null "completed_at" is left out of the result. "file_size" has to be a whole number: one
  // entry with 1.5 makes the whole list fail, with the decoder's own text.
  const std::string transfer =
      R"({"id":"t1","sender_id":"u2","recipient_id":"u1","filename":"a.txt","file_size":12,)"
      R"("status":"pending","created_at":"2024-05-01T10:00:00Z","completed_at":null})";
  // This record comes back with all of its members unchanged, "read":false included.
  const std::string notification =
      R"({"id":"n1","user_id":"u1","type":"contact_request","title":"T","message":"M",)"
      R"("sender_id":"u2","read":false,"created_at":"2024-05-01T10:00:00Z"})";
  // GetNotifications turns page and size into limit and offset = (page - 1) * limit, so page 3 of
  // 20 gives offset 40. Sizes 0, -5 and 101 fall back to 50 while 100 is kept, and pages 0 and -4
  // count as the first. The size is settled before the offset: page 2 with size -5 gives offset
  // 50. For page 2^62 the product would not fit 64 bits, so the offset stops at
  // 9223372036854775800, the last multiple of 100 that does. SearchUsers, in contrast, passes its
  // numbers on as they are, even page 0 and size -5.
  const Case cases[] = {
      // ---- profile ----
      {"GetCurrentUser",
       json::Value::array(),
       {200, {}, user},
       "GET",
       "/api/v1/users/me",
       nullptr,
       "",
       R"({"id":"u1","username":"ann","online":true})"},
      {"UpdateProfile",
       {"bob"},
       {200, {}, R"({"id":"u1","username":"bob"})"},
       "PUT",
       "/api/v1/users/me",
       kJson,
       "{\"username\":\"bob\"}\n",
       R"({"id":"u1","username":"bob","online":false})"},
      // two spaces pass the local check and go out untrimmed
      {"UpdateProfile",
       {"  "},
       {200, {}, "{}"},
       "PUT",
       "/api/v1/users/me",
       kJson,
       "{\"username\":\"  \"}\n",
       R"({"id":"","username":"","online":false})"},
      // ---- people search: the query escaped, the numbers as received ----
      {"SearchUsers",
       {"a b&\xC3\xA9", 1, 20},
       {200, {}, "{\"users\":[" + user + "],\"total\":3}"},
       "GET",
       "/api/v1/users?q=a+b%26%C3%A9&page=1&page_size=20",
       nullptr,
       "",
       R"({"users":[{"id":"u1","username":"ann","online":true}],"total":3})"},
      {"SearchUsers",
       {"", 0, -5},
       {200, {}, R"({"users":null,"total":0})"},
       "GET",
       "/api/v1/users?q=&page=0&page_size=-5",
       nullptr,
       "",
       R"({"users":null,"total":0})"},
      {"SearchUsers",
       {"x", -1, 5},
       {200, {}, R"({"users":[]})"},
       "GET",
       "/api/v1/users?q=x&page=-1&page_size=5",
       nullptr,
       "",
       R"({"users":[],"total":0})"},
      // ---- contacts: null stays null, [] stays [] ----
      {"GetContacts",
       json::Value::array(),
       {200, {}, "[" + contact + "]"},
       "GET",
       "/api/v1/contacts",
       nullptr,
       "",
       R"([{"id":"c1","user_id":"u2","username":"bo","avatar_url":"","status":"accepted",)"
       R"("online":false,"created_at":"2024-05-01T10:00:00.5+02:00"}])"},
      {"GetContacts",
       json::Value::array(),
       {200, {}, "null"},
       "GET",
       "/api/v1/contacts",
       nullptr,
       "",
       "null"},
      {"GetContacts",
       json::Value::array(),
       {200, {}, "[]"},
       "GET",
       "/api/v1/contacts",
       nullptr,
       "",
       "[]"},
      {"GetContacts",
       json::Value::array(),
       {403, {}, "not yours\n"},
       "GET",
       "/api/v1/contacts",
       nullptr,
       "",
       "error: API error 403: not yours\n"},
      // a contact without "created_at" gets the zero time stamp
      {"GetPendingContacts",
       json::Value::array(),
       {200, {}, R"([{"id":"c2"}])"},
       "GET",
       "/api/v1/contacts/pending",
       nullptr,
       "",
       R"([{"id":"c2","user_id":"","username":"","status":"","online":false,)"
       R"("created_at":"0001-01-01T00:00:00Z"}])"},
      {"GetPendingContacts",
       json::Value::array(),
       {200, {}, "null"},
       "GET",
       "/api/v1/contacts/pending",
       nullptr,
       "",
       "null"},
      // the answer to a contact change is not read
      {"SendContactRequest",
       {"u2"},
       {201, {}, "not json"},
       "POST",
       "/api/v1/contacts/u2",
       kJson,
       "",
       "null"},
      {"SendContactRequest",
       {"u2"},
       {409, {}, "already requested"},
       "POST",
       "/api/v1/contacts/u2",
       kJson,
       "",
       "error: API error 409: already requested"},
      {"AcceptContactRequest",
       {"u2"},
       {200, {}, ""},
       "PUT",
       "/api/v1/contacts/u2/accept",
       kJson,
       "",
       "null"},
      {"RemoveContact",
       {"u2"},
       {204, {}, ""},
       "DELETE",
       "/api/v1/contacts/u2",
       nullptr,
       "",
       "null"},
      // identifiers stay inside their path segment
      {"RemoveContact",
       {"../users/me"},
       {204, {}, ""},
       "DELETE",
       "/api/v1/contacts/..%2Fusers%2Fme",
       nullptr,
       "",
       "null"},
      {"AcceptContactRequest",
       {".."},
       {200, {}, ""},
       "PUT",
       "/api/v1/contacts/%2E%2E/accept",
       kJson,
       "",
       "null"},
      // ---- notifications: page number and size become limit and offset ----
      {"GetNotifications",
       {1, 50},
       {200,
        {},
        "{\"notifications\":[" + notification +
            "],"
            "\"unread\":1,\"total\":4}"},
       "GET",
       "/api/v1/notifications?limit=50&offset=0",
       nullptr,
       "",
       R"({"notifications":[{"id":"n1","user_id":"u1","type":"contact_request","title":"T",)"
       R"("message":"M","sender_id":"u2","read":false,"created_at":"2024-05-01T10:00:00Z"}],)"
       R"("unread":1,"total":4})"},
      {"GetNotifications",
       {3, 20},
       {200, {}, "{}"},
       "GET",
       "/api/v1/notifications?limit=20&offset=40",
       nullptr,
       "",
       R"({"notifications":null,"unread":0,"total":0})"},
      {"GetNotifications",
       {0, 0},
       {200, {}, "{}"},
       "GET",
       "/api/v1/notifications?limit=50&offset=0",
       nullptr,
       "",
       R"({"notifications":null,"unread":0,"total":0})"},
      {"GetNotifications",
       {-4, 101},
       {200, {}, "{}"},
       "GET",
       "/api/v1/notifications?limit=50&offset=0",
       nullptr,
       "",
       R"({"notifications":null,"unread":0,"total":0})"},
      {"GetNotifications",
       {2, -5},
       {200, {}, R"({"notifications":[]})"},
       "GET",
       "/api/v1/notifications?limit=50&offset=50",
       nullptr,
       "",
       R"({"notifications":[],"unread":0,"total":0})"},
      {"GetNotifications",
       {2, 100},
       {200, {}, "{}"},
       "GET",
       "/api/v1/notifications?limit=100&offset=100",
       nullptr,
       "",
       R"({"notifications":null,"unread":0,"total":0})"},
      // an offset past the largest integer is held at the largest multiple of the limit
      {"GetNotifications",
       {std::int64_t{1} << 62, 100},
       {200, {}, "{}"},
       "GET",
       "/api/v1/notifications?limit=100&offset=9223372036854775800",
       nullptr,
       "",
       R"({"notifications":null,"unread":0,"total":0})"},
      {"MarkNotificationRead",
       {"n1"},
       {200, {}, "{}"},
       "POST",
       "/api/v1/notifications/n1/read",
       kJson,
       "",
       "null"},
      {"MarkNotificationRead",
       {"a?b"},
       {200, {}, ""},
       "POST",
       "/api/v1/notifications/a%3Fb/read",
       kJson,
       "",
       "null"},
      {"MarkAllNotificationsRead",
       json::Value::array(),
       {200, {}, ""},
       "POST",
       "/api/v1/notifications/read-all",
       kJson,
       "",
       "null"},
      // ---- push ----
      {"SubscribePush",
       {"https://push.example/x?a=1&b=<2>", "key", "secret"},
       {201, {}, ""},
       "POST",
       "/api/v1/push/subscribe",
       kJson,
       "{\"auth\":\"secret\",\"endpoint\":\"https://push.example/x?a=1\\u0026b=\\u003c2\\u003e\","
       "\"p256dh\":\"key\"}\n",
       "null"},
      {"UnsubscribePush",
       json::Value::array(),
       {204, {}, ""},
       "DELETE",
       "/api/v1/push/subscribe",
       nullptr,
       "",
       "null"},
      {"GetVapidPublicKey",
       json::Value::array(),
       {200, {}, R"({"public_key":"BPk"})"},
       "GET",
       "/api/v1/push/vapid-public-key",
       nullptr,
       "",
       "\"BPk\""},
      // never an error: every failure gives ""
      {"GetVapidPublicKey",
       json::Value::array(),
       {503, {}, "down"},
       "GET",
       "/api/v1/push/vapid-public-key",
       nullptr,
       "",
       "\"\""},
      {"GetVapidPublicKey",
       json::Value::array(),
       {200, {}, "{\"public_key\":"},
       "GET",
       "/api/v1/push/vapid-public-key",
       nullptr,
       "",
       "\"\""},
      {"GetVapidPublicKey",
       json::Value::array(),
       {200, {}, "{}"},
       "GET",
       "/api/v1/push/vapid-public-key",
       nullptr,
       "",
       "\"\""},
      // ---- transfer lists and decisions ----
      {"GetTransferHistory",
       json::Value::array(),
       {200, {}, "[" + transfer + "]"},
       "GET",
       "/api/v1/transfers",
       nullptr,
       "",
       R"([{"id":"t1","sender_id":"u2","recipient_id":"u1","filename":"a.txt","file_size":12,)"
       R"("status":"pending","created_at":"2024-05-01T10:00:00Z"}])"},
      {"GetTransferHistory",
       json::Value::array(),
       {200, {}, "null"},
       "GET",
       "/api/v1/transfers",
       nullptr,
       "",
       "null"},
      {"GetTransferHistory",
       json::Value::array(),
       {200, {}, "[]"},
       "GET",
       "/api/v1/transfers",
       nullptr,
       "",
       "[]"},
      {"GetTransferHistory",
       json::Value::array(),
       {200, {}, R"([{"file_size":1.5}])"},
       "GET",
       "/api/v1/transfers",
       nullptr,
       "",
       "error: json: cannot decode number 1.5 into \"file_size\" (integer)"},
      {"GetIncomingTransfers",
       json::Value::array(),
       {200, {}, "null"},
       "GET",
       "/api/v1/transfers/incoming",
       nullptr,
       "",
       "null"},
      {"GetIncomingTransfers",
       json::Value::array(),
       {200, {}, "[]"},
       "GET",
       "/api/v1/transfers/incoming",
       nullptr,
       "",
       "[]"},
      {"GetIncomingTransfers",
       json::Value::array(),
       {200, {}, ""},
       "GET",
       "/api/v1/transfers/incoming",
       nullptr,
       "",
       "error: EOF"},
      {"AcceptTransfer",
       {"t1"},
       {200, {}, "<html>ok</html>"},
       "POST",
       "/api/v1/transfers/t1/accept",
       kJson,
       "",
       "null"},
      {"DeclineTransfer",
       {"t1"},
       {404, {}, "not found"},
       "POST",
       "/api/v1/transfers/t1/decline",
       kJson,
       "",
       "error: API error 404: not found"},
      {"CancelTransfer", {"t1"}, {200, {}, ""}, "DELETE", "/api/v1/relay/t1", nullptr, "", "null"},
      {"CancelTransfer",
       {"t 1/2"},
       {200, {}, ""},
       "DELETE",
       "/api/v1/relay/t%201%2F2",
       nullptr,
       "",
       "null"},
  };

  // Set once, as no row changes the session. The loop expects this token in the request of every
  // row.
  app_->setSession({"u1", "tok-1", "refresh-1"});
  for (const Case& c : cases) {
    const std::string label = c.method + " " + c.args.dump();
    // Rows share paths but need different replies, GetContacts for instance, so this relies on the
    // newest registration of the same pattern being the one that answers.
    server_.route("*", "/api/v1/*", c.reply);
    // The server's list of requests grows through the whole loop, so a row is judged by the
    // difference.
    const std::size_t before = server_.requests().size();

    const Result<json::Value> result = callBound(*app_, c.method, c.args);
    // A wrong result does not end the row, so the request behind it is still checked and reported.
    EXPECT_EQ(show(result), c.want) << label;

    const auto requests = server_.requests();
    // Exactly one more: none would mean a refusal on this side, two a repeated attempt. That also
    // covers the GetVapidPublicKey rows that fail, where the page sees "" after a single request.
    // The test must stop here, or back() below could pick up an older request or read an empty
    // list.
    ASSERT_EQ(requests.size(), before + 1) << label;
    // Refers into the local list above, which therefore has to stay alive until the end of the
    // turn.
    const ReceivedRequest& r = requests.back();
    EXPECT_EQ(r.method, c.wantMethod) << label;
    EXPECT_EQ(r.target, c.wantTarget) << label;
    EXPECT_EQ(r.body, c.wantBody) << label;
    // This holds for GetVapidPublicKey too: it works without a session, but sends the token when
    // there is one.
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1") << label;
    // The pointer is tested first because comparing a string with a null pointer is undefined.
    if (c.wantContentType == nullptr) {
      EXPECT_EQ(r.header("Content-Type"), std::nullopt) << label;
    } else {
      EXPECT_EQ(r.header("Content-Type"), c.wantContentType) << label;
    }
  }
}

// The sign-in check has to come before the operation looks at its arguments or contacts the
// server.
TEST_F(ServiceOperations, SignedOutNothingIsSent) {
  // Operations that need a user, with arguments for each. GetVapidPublicKey is absent because it
  // also works signed out. The name "x" is a single byte and would be refused for its length once
  // signed in, so that row shows which check runs first.
  const std::pair<const char*, json::Value> tested[] = {
      {"GetCurrentUser", json::Value::array()},
      // refused for not being signed in, not for the name's length
      {"UpdateProfile", {"x"}},
      {"UpdateProfile", {"good name"}},
      {"SearchUsers", {"a", 1, 5}},
      {"GetContacts", json::Value::array()},
      {"GetPendingContacts", json::Value::array()},
      {"SendContactRequest", {"u2"}},
      {"AcceptContactRequest", {"u2"}},
      {"RemoveContact", {"u2"}},
      {"GetNotifications", {1, 50}},
      {"MarkNotificationRead", {"n1"}},
      {"MarkAllNotificationsRead", json::Value::array()},
      {"SubscribePush", {"e", "p", "a"}},
      {"UnsubscribePush", json::Value::array()},
      {"GetTransferHistory", json::Value::array()},
      {"GetIncomingTransfers", json::Value::array()},
      {"AcceptTransfer", {"t1"}},
      {"DeclineTransfer", {"t1"}},
      {"CancelTransfer", {"t1"}},
  };
  // The server would accept anything, so an operation that missed the check would come back with
  // something other than the expected error and leave a request behind.
  server_.route("*", "/*", TestResponse{200, {}, "{}"});
  // A reply with a token but no user ID leaves the client signed out too.
  for (const Session& session : {Session{}, Session{"", "tok", "ref"}}) {
    // The second session has a token but an empty user ID, which shows that being signed in
    // depends on the ID and not on the token alone.
    app_->setSession(session);
    for (const auto& [name, args] : tested) {
      EXPECT_EQ(show(callBound(*app_, name, args)), "error: not authenticated") << name;
    }
  }
  // Looked at once, after both sessions, because the list keeps everything that arrived during the
  // test.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ServiceOperations, PublicKeyNeedsNoSignIn) {
  server_.route("GET", "/api/v1/push/vapid-public-key",
                TestResponse{200, {}, R"({"public_key":"BPk"})"});
  // Called directly, this returns a plain string and not a Result: failures are reported as "", so
  // there is no error to carry.
  EXPECT_EQ(app_->GetVapidPublicKey(), "BPk");
  // Has to hold before the first entry is read below.
  ASSERT_EQ(server_.requests().size(), 1u);
  // Without a session the header is missing altogether, not sent empty.
  EXPECT_EQ(server_.requests()[0].header("Authorization"), std::nullopt);
}

TEST_F(ServiceOperations, PublicKeyWithServiceUnreachable) {
  // A second App on the same home, because the fixture's own was already started with the address
  // of the running server. As a local it is gone before the fixture's shell.
  App app(AppPaths::fromHome(home_.str()));
  app.startup(shell_,
              test::fixedSources("http://127.0.0.1:" + std::to_string(test::closedLoopbackPort())));
  // The expected text is two quote characters, the JSON form of an empty string. A failed
  // connection therefore looks the same to the page as a reply without a key.
  EXPECT_EQ(show(callBound(app, "GetVapidPublicKey", json::Value::array())), "\"\"");
}

// The limits of 2 and 50 apply to bytes, though the error text speaks of characters. One é is two
// bytes and passes alone; 48 letters and an é make 50 and pass, 49 and an é make 51 and do not; 26
// times é is refused at 52 bytes.
TEST_F(ServiceOperations, ProfileNameLengthCountsBytes) {
  const std::string e = "\xC3\xA9";  // one letter, two bytes
  struct Case {
    std::string name;
    // Whether a request must go out; if not, the name has to be refused locally with the length
    // error.
    bool sent;
  } cases[] = {
      {"a", false},
      {"ab", true},
      {e, true},
      {std::string(50, 'x'), true},
      {std::string(51, 'x'), false},
      {std::string(48, 'x') + e, true},
      {std::string(49, 'x') + e, false},
      // 26 letters but 52 bytes
      {[&] {
         // Built in a loop because the string constructor that repeats its argument takes a single
         // char, and é needs two.
         std::string s;
         for (int i = 0; i < 26; ++i) s += e;
         return s;
       }(),
       false},
      {"", false},
  };
  server_.route("PUT", "/api/v1/users/me", TestResponse{200, {}, R"({"id":"u1"})"});
  // Without a user ID every name would be refused as not authenticated before its length was
  // considered.
  app_->setSession({"u1", "tok", ""});
  for (const Case& c : cases) {
    const std::size_t before = server_.requests().size();
    Result<records::User> r = app_->UpdateProfile(c.name);
    // Works in both directions: an accepted name sends exactly one request, a refused one sends
    // none.
    EXPECT_EQ(server_.requests().size(), before + (c.sent ? 1 : 0)) << c.name.size() << " bytes";
    if (c.sent) {
      EXPECT_TRUE(r) << c.name.size() << " bytes";
    } else {
      // A name that was wrongly accepted shows up as "<sent>", so error() is not read from a
      // successful result.
      EXPECT_EQ(r ? "<sent>" : r.error().text, "username must be 2-50 characters")
          << c.name.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace tamrok
