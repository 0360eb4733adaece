// People search and contacts.
#include "app/app.h"
#include "app/bindings/binding_support.h"

namespace tamrok {

// Each entry joins the page's method name, the expected argument types and a lambda that calls
// App. The lambda reads by index, so the types must stand in the order of its reads.
std::vector<Binding> contactBindings() {
  using namespace bind;
  using records::encode;
  // A list answered with null reaches the page as null, an empty one as [].
  const auto contacts = [](const std::optional<std::vector<records::Contact>>& list) {
    return encode(list);
  };
  // The lambdas outlive this function, so those using the contacts encoder capture it by value; a
  // reference would dangle.
  return {
      {"AcceptContactRequest",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.AcceptContactRequest(str(a, 0))); }},
      {"GetContacts", {}, [=](App& app, Args) { return answer(app.GetContacts(), contacts); }},
      {"GetPendingContacts",
       {},
       [=](App& app, Args) { return answer(app.GetPendingContacts(), contacts); }},
      {"RemoveContact",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.RemoveContact(str(a, 0))); }},
      {"SearchUsers",
       {ArgType::String, ArgType::Integer, ArgType::Integer},
       [](App& app, Args a) {
         // Index 0 is the query, 1 the page and 2 the page size.
         return answer(app.SearchUsers(str(a, 0), integer(a, 1), integer(a, 2)),
                       [](const records::SearchResult& r) { return encode(r); });
       }},
      {"SendContactRequest",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.SendContactRequest(str(a, 0))); }},
  };
}

}  // namespace tamrok
