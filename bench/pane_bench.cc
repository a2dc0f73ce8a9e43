// The editor pane with a sitemap of 50,000 entries: placing it in the window and reading it
// back, as a generation run and a save do.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/real_file_system.h"
#include "tests/support/memory_file_system.h"
#include "window/form_sitemap.h"

namespace crear {
namespace {

class NoBoxes : public MessageBoxes {
 public:
  MessageAnswer Show(QWidget*, const std::string&, MessageIcon, MessageButtons) override {
    return MessageAnswer::kAbort;
  }
  void ResetMousePointer() override {}
};

std::string Sitemap(int entries) {
  std::string text = "<?xml version='1.0' encoding='UTF-8'?>\r\n<urlset>\r\n";
  for (int i = 0; i < entries; ++i) {
    text += "<url><loc>http://www.example.cat/section" + std::to_string(i % 300) + "/page" +
            std::to_string(i) +
            ".html</loc><lastmod>2024-05-06T07:08:09Z</lastmod><priority>0.5</priority></url>\r\n";
  }
  return text + "</urlset>\r\n";
}

void BM_PaneSetAndRead(benchmark::State& state) {
  NoBoxes boxes;
  FormSitemap form(boxes, MemoryFileSystem().Factory());
  form.HabilitaEdicioSitemap();
  form.show();
  const std::string text = Sitemap(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    form.SetEditorText(text);
    QApplication::processEvents();  // let the pane lay out what it shows
    benchmark::DoNotOptimize(form.EditorText());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PaneSetAndRead)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(5);

// "Carrega Xml" (and with a second argument of 1, "Grava Xml" after it) of a sitemap of
// `state.range(0)` MB, through the buttons, as the operator runs them. bench/run_pane.sh
// measures their peak memory.
void BM_LoadAndSave(benchmark::State& state) {
  NoBoxes boxes;
  FormSitemap form(boxes, RealFileSystemFactory());
  form.HabilitaEdicioSitemap();
  form.show();
  QTemporaryDir dir;
  std::string text = Sitemap(1000);
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string block =
      text.substr(text.find("<url>"), text.rfind("</urlset>") - text.find("<url>"));
  std::string big = text.substr(0, text.find("<url>"));
  while (big.size() < bytes) big += block;
  big += "</urlset>\r\n";
  {
    QFile file(dir.filePath("sitemap.xml"));
    file.open(QIODevice::WriteOnly);
    file.write(big.data(), static_cast<qint64>(big.size()));
  }
  std::string().swap(big);
  std::string().swap(text);
  form.findChild<QLineEdit*>("txtDirectori")->setText(dir.path());
  const bool save = state.range(1) != 0;
  for (auto _ : state) {
    form.findChild<QPushButton*>("cmdCarregaXml")->click();
    if (save) form.findChild<QPushButton*>("cmdGravaXml")->click();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LoadAndSave)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace crear

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
