// Transfer history, incoming transfers and the decisions on them.
#include "app/app.h"
#include "app/bindings/binding_support.h"

namespace tamrok {

std::vector<Binding> transferListBindings() {
  using namespace bind;
  // A list answered with null reaches the page as null, an empty one as [].
  const auto transfers = [](const std::optional<std::vector<records::Transfer>>& list) {
    return records::encode(list);
  };
  return {
      {"AcceptTransfer",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.AcceptTransfer(str(a, 0))); }},
      {"CancelTransfer",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.CancelTransfer(str(a, 0))); }},
      {"DeclineTransfer",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.DeclineTransfer(str(a, 0))); }},
      {"GetIncomingTransfers",
       {},
       [=](App& app, Args) { return answer(app.GetIncomingTransfers(), transfers); }},
      {"GetTransferHistory",
       {},
       [=](App& app, Args) { return answer(app.GetTransferHistory(), transfers); }},
  };
}

}  // namespace tamrok
