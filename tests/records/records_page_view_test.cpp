// Service bodies in, page JSON out: each case states what the service sends and exactly what
// the page receives (key order, omissions, time stamps), or the error the call fails with.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/codec.h"
#include "through_client.h"

namespace tamrok::records {
namespace {

using testing::outcome;
using testing::ThroughClient;
using testing::throughClient;

using ContactList = std::optional<std::vector<Contact>>;
using TransferList = std::optional<std::vector<Transfer>>;

// One row of a table. The three strings are literals, so the plain pointers stay valid for the
// whole run and a row owns nothing. Rows in one table may decode different types, since the record
// type appears only in the function pointer and not in the struct.
struct Case {
  const char* name;
  // An instantiation such as throughClient<User>. The signature is the same for each record type,
  // so a single record and an optional list of it can stand side by side in one table. The
  // template argument decides which decode rules and which encode rules a row exercises, so a
  // wrong one can still compile and test another record.
  ThroughClient run;
  // Converted to a string_view at the call, so the body ends at the first NUL and the pointer must
  // not be null. Long bodies may break across source lines inside one raw literal, because JSON
  // ignores white space between tokens.
  const char* service;
  // Long expectations are split into adjacent literals instead of one literal with a line break,
  // because the writer's output is compact and a line break would become part of the compared
  // text.
  const char* page;  // the page's JSON, or "error: " and the exact error text
};

// Runs the rows in order and independently of each other. The check is an EXPECT, so a row that
// differs is reported under its name and the remaining rows still run.
void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // outcome returns a std::string, so this compares characters and not pointers. A row that
    // expects JSON but gets a failure shows the full error text in the report, which usually names
    // the field at fault.
    EXPECT_EQ(outcome(c.run(c.service)), c.page) << c.name;
  }
}

// Pins three different omission rules within one record. The id, username and online keys are
// written even when the service sent nothing for them. An empty email is left out. An avatar_url
// is left out when absent or null but kept when it is empty text, so its presence is tracked apart
// from its content. The created_at key is optional here: without one the page gets no key, where
// Contact gets a zero time stamp.
TEST(RecordsPageView, User) {
  // Keys are applied one after another in body order, matched without regard to case. With
  // "username":"first" then "USERNAME":"second" the page gets "second"; swap the two and it gets
  // "first". A later null is not a plain overwrite: it leaves username at "ann" but clears
  // avatar_url. Each match is decoded when met, so "online":"yes" fails although "Online":true
  // follows. A body of null still holds a value and gives an empty record, while an empty body
  // fails with EOF before any decoding.
  runCases({
      {"every field, extra keys dropped", &throughClient<User>,
       R"({"created_at":"2024-03-05T07:08:09.5+01:00","online":true,"avatar_url":"https://a/p.png",
           "email":"e@x","username":"ann","id":"u1","password_hash":"x","role":"admin"})",
       R"({"id":"u1","username":"ann","email":"e@x","avatar_url":"https://a/p.png","online":true,)"
       R"("created_at":"2024-03-05T07:08:09.5+01:00"})"},
      {"avatar null: key left out", &throughClient<User>,
       R"({"id":"u1","username":"ann","email":"e@x","avatar_url":null})",
       R"({"id":"u1","username":"ann","email":"e@x","online":false})"},
      {"avatar empty text: kept", &throughClient<User>,
       R"({"id":"u1","username":"ann","email":"e@x","avatar_url":""})",
       R"({"id":"u1","username":"ann","email":"e@x","avatar_url":"","online":false})"},
      {"empty email left out", &throughClient<User>, R"({"id":"u1","username":"ann","email":""})",
       R"({"id":"u1","username":"ann","online":false})"},
      {"empty object", &throughClient<User>, "{}", R"({"id":"","username":"","online":false})"},
      {"null answer gives an empty record", &throughClient<User>, "null",
       R"({"id":"","username":"","online":false})"},
      {"keys matched without regard to case", &throughClient<User>,
       R"({"ID":"u1","UserName":"ann","Avatar_Url":"p","ONLINE":true})",
       R"({"id":"u1","username":"ann","avatar_url":"p","online":true})"},
      {"a later case variant wins", &throughClient<User>,
       R"({"username":"first","USERNAME":"second"})",
       R"({"id":"","username":"second","online":false})"},
      {"an exact key after a variant wins", &throughClient<User>,
       R"({"USERNAME":"second","username":"first"})",
       R"({"id":"","username":"first","online":false})"},
      {"a later null leaves a plain field as it was", &throughClient<User>,
       R"({"username":"ann","Username":null})", R"({"id":"","username":"ann","online":false})"},
      {"a later null makes an optional field absent", &throughClient<User>,
       R"({"avatar_url":"p","AVATAR_URL":null})", R"({"id":"","username":"","online":false})"},
      {"text after the first value is ignored", &throughClient<User>,
       R"({"id":"u1","username":"ann"} {"id":"u2"})",
       R"({"id":"u1","username":"ann","online":false})"},
      {"HTML characters escaped for the page", &throughClient<User>,
       R"({"id":"u1","username":"<b>&</b>"})",
       R"({"id":"u1","username":"\u003cb\u003e\u0026\u003c/b\u003e","online":false})"},
      {"empty body", &throughClient<User>, "", "error: EOF"},
      {"array where a record belongs", &throughClient<User>, "[]",
       "error: json: cannot decode array into User (object)"},
      {"text where a record belongs", &throughClient<User>, R"("u1")",
       "error: json: cannot decode string into User (object)"},
      {"online as a number", &throughClient<User>, R"({"online":1})",
       R"(error: json: cannot decode number 1 into "online" (yes/no))"},
      {"online as text", &throughClient<User>, R"({"online":"true"})",
       R"(error: json: cannot decode string into "online" (yes/no))"},
      {"id as a number", &throughClient<User>, R"({"id":5})",
       R"(error: json: cannot decode number 5 into "id" (text))"},
      {"avatar as an object", &throughClient<User>, R"({"avatar_url":{}})",
       R"(error: json: cannot decode object into "avatar_url" (text))"},
      {"optional time stamp malformed", &throughClient<User>, R"({"created_at":"yesterday"})",
       R"(error: json: cannot decode string "yesterday" into "created_at" (time stamp): not an RFC 3339 time stamp)"},
      {"a bad value fails even when a later key replaces it", &throughClient<User>,
       R"({"online":"yes","Online":true})",
       R"(error: json: cannot decode string into "online" (yes/no))"},
  });
}

// Here created_at is written in each successful row. Absent or null, it becomes
// 0001-01-01T00:00:00Z, so the page has to treat that stamp as "not known". The status is plain
// text without a fixed set of values: "blocked-ish" reaches the page unchanged, and a missing
// status becomes empty text.
TEST(RecordsPageView, Contact) {
  // A list is an optional vector, which keeps null and [] apart all the way to the page. Null
  // inside the list is different: [null] yields one contact with default fields, not a gap. A
  // wrong shape is named by its type, as in "list of Contact" or "Contact", a wrong field by its
  // key without the element's position. Time stamps fail in two stages: "2024-03-05" lacks the
  // required form, while "2023-02-29T07:08:09Z" has the form but fails with "day out of range",
  // since 2023 is not a leap year.
  runCases({
      {"full contact", &throughClient<Contact>,
       R"({"id":"c1","user_id":"u2","username":"bob","avatar_url":"p","status":"accepted",
           "online":true,"created_at":"2024-03-05T07:08:09Z"})",
       R"({"id":"c1","user_id":"u2","username":"bob","avatar_url":"p","status":"accepted",)"
       R"("online":true,"created_at":"2024-03-05T07:08:09Z"})"},
      {"created_at omitted: zero time stamp", &throughClient<Contact>,
       R"({"id":"c1","user_id":"u2","username":"bob","status":"pending"})",
       R"({"id":"c1","user_id":"u2","username":"bob","status":"pending","online":false,)"
       R"("created_at":"0001-01-01T00:00:00Z"})"},
      {"created_at null: zero time stamp", &throughClient<Contact>, R"({"created_at":null})",
       R"({"id":"","user_id":"","username":"","status":"","online":false,)"
       R"("created_at":"0001-01-01T00:00:00Z"})"},
      {"unknown status passed on", &throughClient<Contact>, R"({"status":"blocked-ish"})",
       R"({"id":"","user_id":"","username":"","status":"blocked-ish","online":false,)"
       R"("created_at":"0001-01-01T00:00:00Z"})"},
      {"list answered with null", &throughClient<ContactList>, "null", "null"},
      {"list answered with an empty array", &throughClient<ContactList>, "[]", "[]"},
      {"list keeps order, filters each element", &throughClient<ContactList>,
       R"([{"id":"c1","x":1,"created_at":"2024-01-01T00:00:00Z"},{"id":"c2"}])",
       R"([{"id":"c1","user_id":"","username":"","status":"","online":false,)"
       R"("created_at":"2024-01-01T00:00:00Z"},{"id":"c2","user_id":"","username":"",)"
       R"("status":"","online":false,"created_at":"0001-01-01T00:00:00Z"}])"},
      {"null element becomes an empty contact", &throughClient<ContactList>, "[null]",
       R"([{"id":"","user_id":"","username":"","status":"","online":false,)"
       R"("created_at":"0001-01-01T00:00:00Z"}])"},
      {"object where a list belongs", &throughClient<ContactList>, "{}",
       "error: json: cannot decode object into list of Contact (list)"},
      {"number as a list element", &throughClient<ContactList>, "[1]",
       "error: json: cannot decode number 1 into Contact (object)"},
      {"created_at as a number", &throughClient<ContactList>, R"([{"created_at":1709622489}])",
       R"(error: json: cannot decode number 1709622489 into "created_at" (time stamp))"},
      {"created_at date only", &throughClient<ContactList>, R"([{"created_at":"2024-03-05"}])",
       R"(error: json: cannot decode string "2024-03-05" into "created_at" (time stamp): not an RFC 3339 time stamp)"},
      {"created_at with a space for T", &throughClient<Contact>,
       R"({"created_at":"2024-03-05 07:08:09Z"})",
       R"(error: json: cannot decode string "2024-03-05 07:08:09Z" into "created_at" (time stamp): not an RFC 3339 time stamp)"},
      {"created_at without a zone", &throughClient<Contact>,
       R"({"created_at":"2024-03-05T07:08:09"})",
       R"(error: json: cannot decode string "2024-03-05T07:08:09" into "created_at" (time stamp): not an RFC 3339 time stamp)"},
      {"created_at on a day that does not exist", &throughClient<Contact>,
       R"({"created_at":"2023-02-29T07:08:09Z"})",
       R"(error: json: cannot decode string "2023-02-29T07:08:09Z" into "created_at" (time stamp): day out of range)"},
  });
}

// The mime_type, chunk_count, checksum and completed_at keys follow presence, not content: a
// chunk_count of 0 is written, a null one is left out. By contrast file_size is written as 0 when
// nothing was sent. Time stamps keep the service's offset, so 08:00:00-05:00 is not turned into
// UTC, but trailing zeros of the fraction go: 09.100Z comes out as 09.1Z.
TEST(RecordsPageView, Transfer) {
  // Integer fields need a number written as an integer, not merely one with a whole value: 12.0
  // and 1e3 both fail, the latter reported as 1000.0. The range is signed 64-bit, and negative
  // sizes are not refused. One past the top, 9223372036854775808 is reported digit for digit, but
  // one below the bottom is reported as -9.223372036854776e+18, because it has become floating
  // point by then. A list is all or nothing: a good t0 is not delivered when t1 has file_size 1.5.
  runCases({
      {"every field, fraction and offset kept", &throughClient<Transfer>,
       R"({"id":"t1","sender_id":"u1","recipient_id":"u2","filename":"a.txt","file_size":1234,
           "mime_type":"text/plain","status":"completed","chunk_count":3,"checksum":"abc",
           "created_at":"2024-03-05T07:08:09.100Z","completed_at":"2024-03-05T08:00:00-05:00"})",
       R"({"id":"t1","sender_id":"u1","recipient_id":"u2","filename":"a.txt","file_size":1234,)"
       R"("mime_type":"text/plain","status":"completed","chunk_count":3,"checksum":"abc",)"
       R"("created_at":"2024-03-05T07:08:09.1Z","completed_at":"2024-03-05T08:00:00-05:00"})"},
      {"present optionals stay even when empty or zero", &throughClient<Transfer>,
       R"({"mime_type":"","chunk_count":0,"checksum":""})",
       R"({"id":"","sender_id":"","recipient_id":"","filename":"","file_size":0,"mime_type":"",)"
       R"("status":"","chunk_count":0,"checksum":"","created_at":"0001-01-01T00:00:00Z"})"},
      {"absent optionals left out", &throughClient<Transfer>,
       R"({"mime_type":null,"chunk_count":null,"completed_at":null})",
       R"({"id":"","sender_id":"","recipient_id":"","filename":"","file_size":0,"status":"",)"
       R"("created_at":"0001-01-01T00:00:00Z"})"},
      {"largest file size", &throughClient<Transfer>, R"({"file_size":9223372036854775807})",
       R"({"id":"","sender_id":"","recipient_id":"","filename":"","file_size":9223372036854775807,)"
       R"("status":"","created_at":"0001-01-01T00:00:00Z"})"},
      {"negative sizes pass", &throughClient<Transfer>, R"({"file_size":-9223372036854775808})",
       R"({"id":"","sender_id":"","recipient_id":"","filename":"","file_size":-9223372036854775808,)"
       R"("status":"","created_at":"0001-01-01T00:00:00Z"})"},
      {"list answered with null", &throughClient<TransferList>, "null", "null"},
      {"file size with a fraction fails the whole list", &throughClient<TransferList>,
       R"([{"id":"t0","file_size":1},{"id":"t1","file_size":1.5}])",
       R"(error: json: cannot decode number 1.5 into "file_size" (integer))"},
      {"file size with an exponent", &throughClient<Transfer>, R"({"file_size":1e3})",
       R"(error: json: cannot decode number 1000.0 into "file_size" (integer))"},
      {"file size written as 12.0", &throughClient<Transfer>, R"({"file_size":12.0})",
       R"(error: json: cannot decode number 12.0 into "file_size" (integer))"},
      {"file size one past the signed range", &throughClient<Transfer>,
       R"({"file_size":9223372036854775808})",
       R"(error: json: cannot decode number 9223372036854775808 into "file_size" (integer))"},
      {"file size below the signed range", &throughClient<Transfer>,
       R"({"file_size":-9223372036854775809})",
       R"(error: json: cannot decode number -9.223372036854776e+18 into "file_size" (integer))"},
      {"file size as text", &throughClient<Transfer>, R"({"file_size":"12"})",
       R"(error: json: cannot decode string into "file_size" (integer))"},
      {"file size as yes/no", &throughClient<Transfer>, R"({"file_size":true})",
       R"(error: json: cannot decode bool into "file_size" (integer))"},
      {"chunk count with a fraction", &throughClient<Transfer>, R"({"chunk_count":0.5})",
       R"(error: json: cannot decode number 0.5 into "chunk_count" (integer))"},
      {"completed_at malformed", &throughClient<Transfer>,
       R"({"completed_at":"2024-03-05T25:00:00Z"})",
       R"(error: json: cannot decode string "2024-03-05T25:00:00Z" into "completed_at" (time stamp): hour out of range)"},
  });
}

// Separates keys that vanish from keys that fall back to a default. Without sender_id and ref_id
// the page sees neither key, while missing user_id, title and message arrive as empty text. Page
// code can therefore read the latter as strings at once, but has to test whether the former exist.
TEST(RecordsPageView, Notification) {
  // Text is not converted to the type a field needs: "read":"false" is an error, not false. That
  // message gives only the kind of value found, whereas a malformed time stamp is quoted in full,
  // as the mail-style date shows.
  runCases({
      {"full notification", &throughClient<Notification>,
       R"({"id":"n1","user_id":"u1","type":"contact_request","title":"T","message":"M",
           "sender_id":"u2","ref_id":"c9","read":true,"created_at":"2024-03-05T07:08:09Z"})",
       R"({"id":"n1","user_id":"u1","type":"contact_request","title":"T","message":"M",)"
       R"("sender_id":"u2","ref_id":"c9","read":true,"created_at":"2024-03-05T07:08:09Z"})"},
      {"no sender or reference", &throughClient<Notification>,
       R"({"id":"n1","type":"system","read":false,"created_at":"2024-03-05T07:08:09Z"})",
       R"({"id":"n1","user_id":"","type":"system","title":"","message":"","read":false,)"
       R"("created_at":"2024-03-05T07:08:09Z"})"},
      {"created_at not RFC 3339", &throughClient<Notification>,
       R"({"id":"n1","created_at":"Tue, 05 Mar 2024 07:08:09 GMT"})",
       R"(error: json: cannot decode string "Tue, 05 Mar 2024 07:08:09 GMT" into "created_at" (time stamp): not an RFC 3339 time stamp)"},
      {"read as text", &throughClient<Notification>, R"({"read":"false"})",
       R"(error: json: cannot decode string into "read" (yes/no))"},
  });
}

// Covers records that wrap lists and the sign-in results. A missing users key and a null one both
// reach the page as null, while [] stays [], so page code must be ready for null before it loops.
// Elements follow the rules of their own record: the user inside a search result loses its empty
// email and the extra key just as a single User does.
TEST(RecordsPageView, Results) {
  runCases({
      {"search result", &throughClient<SearchResult>,
       R"({"users":[{"id":"u1","username":"ann","email":"","extra":1}],"total":41,"page":2})",
       R"({"users":[{"id":"u1","username":"ann","online":false}],"total":41})"},
      {"search result with null users", &throughClient<SearchResult>, R"({"users":null,"total":0})",
       R"({"users":null,"total":0})"},
      {"search result without users", &throughClient<SearchResult>, R"({"total":3})",
       R"({"users":null,"total":3})"},
      {"search result with no users found", &throughClient<SearchResult>,
       R"({"users":[],"total":0})", R"({"users":[],"total":0})"},
      {"search result with a bad user", &throughClient<SearchResult>,
       R"({"users":[{"id":"u1"},{"online":"yes"}]})",
       R"(error: json: cannot decode string into "users.online" (yes/no))"},
      {"search result whose users is an object", &throughClient<SearchResult>,
       R"({"users":{"id":"u1"}})", R"(error: json: cannot decode object into "users" (list))"},
      {"total with a fraction", &throughClient<SearchResult>, R"({"total":2.5})",
       R"(error: json: cannot decode number 2.5 into "total" (integer))"},
      {"notification result", &throughClient<NotificationResult>,
       R"({"total":2,"unread":1,"notifications":[{"id":"n1","read":false,
           "created_at":"2024-03-05T07:08:09Z"}]})",
       R"({"notifications":[{"id":"n1","user_id":"","type":"","title":"","message":"",)"
       R"("read":false,"created_at":"2024-03-05T07:08:09Z"}],"unread":1,"total":2})"},
      {"notification result with null list", &throughClient<NotificationResult>,
       R"({"notifications":null,"unread":0,"total":0})",
       R"({"notifications":null,"unread":0,"total":0})"},
      {"notification result with a bad time stamp", &throughClient<NotificationResult>,
       R"({"notifications":[{"created_at":"2024-03-05"}]})",
       R"(error: json: cannot decode string "2024-03-05" into "notifications.created_at" (time stamp): not an RFC 3339 time stamp)"},
      {"browser sign-in state", &throughClient<GoogleLoginState>,
       R"({"state":"s1","auth_url":"https://accounts.example/auth?x=1&y=2","expires_in":300})",
       R"({"auth_url":"https://accounts.example/auth?x=1\u0026y=2","state":"s1"})"},
      {"login result with empty avatar and refresh token", &throughClient<LoginResult>,
       R"({"user_id":"u1","username":"ann","email":"e@x","avatar_url":"","access_token":"a",
           "refresh_token":""})",
       R"({"user_id":"u1","username":"ann","email":"e@x","access_token":"a","refresh_token":""})"},
      {"login result with avatar", &throughClient<LoginResult>,
       R"({"refresh_token":"r","avatar_url":"p","user_id":"u1"})",
       R"({"user_id":"u1","username":"","email":"","avatar_url":"p","access_token":"",)"
       R"("refresh_token":"r"})"},
      {"register result keeps an empty email", &throughClient<RegisterResult>,
       R"({"user_id":"u1","username":"ann","email":"","access_token":"a"})",
       R"({"user_id":"u1","username":"ann","email":"","access_token":"a"})"},
  });
}

// LoginReply carries the same six keys as LoginResult but is not interchangeable with it: here
// avatar_url is written as empty text when the service sends null or leaves it out, where
// LoginResult has no key for an empty one. Tolerance ends at null, since an avatar_url of 7 still
// fails.
TEST(RecordsPageView, Replies) {
  // The poll reply gives the page no status, so a sign-in still pending shows only as three empty
  // strings: access_token, refresh_token and user_id. Whoever needs to tell "pending" from
  // "complete" cannot do so by a status key in this JSON. The upload size follows the same integer
  // rule as file_size, so 5.5 fails the whole reply.
  runCases({
      {"login reply with avatar null", &throughClient<LoginReply>,
       R"({"user_id":"u1","username":"ann","email":"e@x","avatar_url":null,"access_token":"a",
           "refresh_token":"r","token_type":"Bearer"})",
       R"({"user_id":"u1","username":"ann","email":"e@x","avatar_url":"","access_token":"a",)"
       R"("refresh_token":"r"})"},
      {"login reply without avatar", &throughClient<LoginReply>, R"({"user_id":"u1"})",
       R"({"user_id":"u1","username":"","email":"","avatar_url":"","access_token":"",)"
       R"("refresh_token":""})"},
      {"login reply avatar as a number", &throughClient<LoginReply>, R"({"avatar_url":7})",
       R"(error: json: cannot decode number 7 into "avatar_url" (text))"},
      {"poll reply", &throughClient<PollReply>,
       R"({"status":"complete","user_id":"u1","access_token":"a","refresh_token":"r"})",
       R"({"access_token":"a","refresh_token":"r","user_id":"u1"})"},
      {"poll reply while still waiting", &throughClient<PollReply>, R"({"status":"pending"})",
       R"({"access_token":"","refresh_token":"","user_id":""})"},
      {"upload reply", &throughClient<UploadReply>,
       R"({"transfer_id":"0123456789abcdef0123456789abcdef","filename":"a.txt","size":5,"ok":true})",
       R"({"transfer_id":"0123456789abcdef0123456789abcdef","filename":"a.txt","size":5})"},
      {"upload reply with a fractional size", &throughClient<UploadReply>, R"({"size":5.5})",
       R"(error: json: cannot decode number 5.5 into "size" (integer))"},
      {"public-key reply", &throughClient<PublicKeyReply>, R"({"public_key":"BPk"})",
       R"({"public_key":"BPk"})"},
  });
}

}  // namespace
}  // namespace tamrok::records
