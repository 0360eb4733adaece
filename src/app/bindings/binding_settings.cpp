// Settings, folders and dialogs; the paths handed over to be sent; Greet.
#include "app/app.h"
#include "app/bindings/binding_support.h"
#include "app/settings/config_file.h"

namespace tamrok {

// Lists the settings, folder and dialog operations as rows of name, argument types and a lambda
// run after the arguments were checked. Most results pass through answer(), which keeps an error
// as it is; GetConfig and TakeStagedPaths have no error to pass on and wrap their JSON as a
// success directly.
std::vector<Binding> settingsBindings() {
  using namespace bind;
  // A cancelled PickDirectory, PickFile or PickSaveLocation gives the page an empty string, a
  // cancelled PickMultipleFiles gives null; neither is an error.
  return {
      {"GetConfig",
       {},
       [](App& app, Args) { return Result<json::Value>(configToJson(app.GetConfig())); }},
      {"Greet",
       {ArgType::String},
       [](App& app, Args a) { return answer(Result<std::string>(app.Greet(str(a, 0)))); }},
      {"IsDir", {ArgType::String}, [](App& app, Args a) { return answer(app.IsDir(str(a, 0))); }},
      {"PickDirectory", {}, [](App& app, Args) { return answer(app.PickDirectory()); }},
      {"PickFile", {}, [](App& app, Args) { return answer(app.PickFile()); }},
      {"PickMultipleFiles", {}, [](App& app, Args) { return answer(app.PickMultipleFiles()); }},
      {"PickSaveLocation",
       {ArgType::String},
       [](App& app, Args a) { return answer(app.PickSaveLocation(str(a, 0))); }},
      {"SetTheme",
       {ArgType::String},
       [](App& app, Args a) { return answer(app.SetTheme(str(a, 0))); }},
      {"ShowInFolder",
       {ArgType::String},
       [](App& app, Args a) { return answer(app.ShowInFolder(str(a, 0))); }},
      {"TakeStagedPaths",
       {},
       [](App& app, Args) { return Result<json::Value>(toJson(app.TakeStagedPaths())); }},
      {"UpdateConfig",
       {ArgType::String},
       [](App& app, Args a) { return answer(app.UpdateConfig(str(a, 0))); }},
  };
}

}  // namespace tamrok
