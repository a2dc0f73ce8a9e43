// The generation run: the site folder and base URL typed by the operator become the
// sitemap text, placed in the editor pane.
#pragma once

#include <string>

#include "engine/operator.h"
#include "engine/run_state.h"
#include "platform/file_system.h"

namespace crear {

inline constexpr char kGeneratorUrl[] = "https://crear-sitemap.example/";
inline constexpr char kSitemapNamespace[] = "http://www.google.com/schemas/sitemap/0.84";
inline constexpr char kEmptyFieldWarning[] =
    "Heu de proporcionar el directori local i el servidor web!";
inline constexpr char kSitemapDone[] = "Sitemap Fet!";

class SitemapEngine {
 public:
  // `op` and the services that `factory` makes are used only during CrearSiteMap.
  SitemapEngine(Operator& op, FileSystemFactory factory);

  // Runs the generation. Returns normally in every case the operator can bring about:
  // after a completed run, after the empty-field warning, and after Abort at a failure
  // prompt. Only a completed run replaces the editor pane's text.
  void CrearSiteMap();

  // The run state left by the last run that passed its input check.
  const RunState& state() const { return state_; }

 private:
  struct Run;

  int RunStep(Run& run, int step);
  // Appends the entry lines of everything admitted below `objFolder`, depth first.
  void ShowSubFolders(FileSystem& fs, Folder& objFolder);
  // Offers one item to the entry builder and appends its entry line, if any.
  void OfferItem(FileSystem& fs, const Item& item);
  // Appends `sLine` and CR LF; on failure the text is left as it was.
  void AppendLine(const std::string& sLine);

  Operator& op_;
  FileSystemFactory factory_;
  RunState state_;
};

}  // namespace crear
