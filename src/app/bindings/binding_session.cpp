// Register, Login, Logout, the browser sign-in, profile, the session kept between starts.
#include "app/app.h"
#include "app/bindings/binding_support.h"

namespace tamrok {

// Lists the sign-in and profile operations the page can call, one row each of name, argument types
// and a lambda. callBound() checks the arguments against the row first, so the lambdas read them
// by index with str() and boolean(). The App result then goes through answer(), which encodes a
// value, turns a plain success into null, or passes the error on.
std::vector<Binding> sessionBindings() {
  using namespace bind;
  using records::encode;
  // Rows capture these encoders by copy because they are called long after this function has
  // returned; a capture by reference would dangle.
  const auto loginResult = [](const records::LoginResult& r) { return encode(r); };
  const auto user = [](const records::User& r) { return encode(r); };
  return {
      {"GetCurrentUser", {}, [=](App& app, Args) { return answer(app.GetCurrentUser(), user); }},
      {"Login",
       {ArgType::String, ArgType::String},
       [=](App& app, Args a) { return answer(app.Login(str(a, 0), str(a, 1)), loginResult); }},
      {"KeepSession",
       {ArgType::Bool},
       [](App& app, Args a) { return answer(app.KeepSession(boolean(a, 0))); }},
      {"Logout", {}, [](App& app, Args) { return answer(app.Logout()); }},
      {"PollGoogleLogin",
       {ArgType::String},
       [=](App& app, Args a) { return answer(app.PollGoogleLogin(str(a, 0)), loginResult); }},
      {"Register",
       {ArgType::String, ArgType::String, ArgType::String},
       [](App& app, Args a) {
         return answer(app.Register(str(a, 0), str(a, 1), str(a, 2)),
                       [](const records::RegisterResult& r) { return encode(r); });
       }},
      {"RestoreSession",
       {},
       [=](App& app, Args) {
         // An empty optional is a success without a session, so the page gets null here and an
         // error only when the call itself failed.
         return answer(app.RestoreSession(), [=](const std::optional<records::LoginResult>& r) {
           return r ? loginResult(*r) : json::Value(nullptr);
         });
       }},
      {"SessionStoreAvailable",
       {},
       [](App& app, Args) {
         return Result<json::Value>(json::Value(app.SessionStoreAvailable()));
       }},
      {"StartGoogleLogin",
       {},
       [](App& app, Args) {
         return answer(app.StartGoogleLogin(),
                       [](const records::GoogleLoginState& r) { return encode(r); });
       }},
      {"UpdateProfile",
       {ArgType::String},
       [=](App& app, Args a) { return answer(app.UpdateProfile(str(a, 0)), user); }},
  };
}

}  // namespace tamrok
