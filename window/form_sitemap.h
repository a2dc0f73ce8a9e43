// FormSitemap: the tool's one window. It opens in compact mode (the two fields and their
// buttons) and switches to editing mode (maximised, with the editor pane and "Grava Xml")
// after every "Crea Sitemap". The window is the engine's operator: it lends the engine its
// fields, its editor pane and, through MessageBoxes, its message boxes.
//
// The class is defined in two files: form_sitemap.cc (controls, modes, the operator) and
// sitemap_commands.cc (the four commands and the sitemap file). Tests find the controls by
// their object names ("txtDirectori", "cmdCrea", ...).
#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/run/operator.h"
#include "engine/run/sitemap_engine.h"
#include "platform/file_system.h"
#include "platform/sitemap_file.h"
#include "window/busy_window.h"
#include "window/message_boxes.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace crear {

// The base URL that "Valors Tavonel" puts into the server field.
inline constexpr char kDefaultServer[] = "http://www.tavonel.example/";
// The folder that "Valors Tavonel" puts into the folder field.
inline constexpr char kDefaultDirectory[] = "D:\\Treball\\Tavonel\\Web";

// The packaged icon: the theme's, else the same images built into the program.
QIcon ApplicationIcon();

class FormSitemap final : public QWidget, public Operator, public RunObserver {
  Q_OBJECT

 public:
  // `boxes` must outlive the window; `factory` makes the file-system service of each run
  // and of each load and save.
  FormSitemap(MessageBoxes& boxes, FileSystemFactory factory, QWidget* parent = nullptr);
  ~FormSitemap() override;

  // Compact mode: hides "Sitemap:", the editor pane and "Grava Xml"; outer size 4725 by
  // 2205 twips. The window state is left alone.
  void DeshabilitaEdicioSitemap();
  // Editing mode: shows them, gives a window that is not maximised the outer size 6045 by
  // 4515 twips, then maximises it.
  void HabilitaEdicioSitemap();

  const RunState& runState() const { return engine_.state(); }
  // The editor pane's whole text as "Grava Xml" saves it, lines ended by CR LF.
  std::string EditorText() const;

  // Operator: what the engine and the guarded load and save use of the window.
  std::string ServerText() override;
  std::string DirectoryText() override;
  void SetEditorText(const std::string& text) override;
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageButtons buttons) override;
  void ResetMousePointer() override;
  // RunObserver: keeps the window painted while a run works.
  void OnProgress(const RunStats& stats) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // Return and Enter press a focused button, as Space does.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A folder dropped on the window fills the folder field; a sitemap.xml fills it with its
  // folder and is loaded, as "Carrega Xml" loads it.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  // The four commands, as their buttons run them.
  void cmdCrea_Click();
  void cmdDefecte_Click();
  void cmdCarregaXml_Click();
  void cmdGravaXml_Click();

 private:
  void CreateControls();
  // Sets the size of the window with its frame, in twips; the frame is the one the
  // platform reports, none before the window is first shown.
  void SetOuterSize(int width_twips, int height_twips);
  void ApplyResizeRule();
  // Places `text` (CR LF line ends) in the pane, read from a file in `encoding`, in pieces
  // between which the window is repainted; the pane is left holding no more than its
  // document, and the text kept for a save without an edit.
  void PlaceText(std::string text, TextEncoding encoding);
  // The guarded load and save of the sitemap file.
  void LoadSitemapFile();
  void SaveSitemapFile();
  // Runs `command` as a long command: busy cursor, input dropped, window kept painted.
  void WhileBusy(const std::function<void()>& command);

  QLabel* Label1;
  QLineEdit* txtServidor;
  QPushButton* cmdDefecte;
  QLabel* Label2;
  QLineEdit* txtDirectori;
  QPushButton* cmdCrea;
  QPushButton* cmdCarregaXml;
  QPushButton* cmdGravaXml;
  QFrame* Line1;
  QLabel* Label3;
  QPlainTextEdit* RichTextBox1;

  MessageBoxes& boxes_;
  FileSystemFactory factory_;
  SitemapEngine engine_;
  // With lastmod = "content": the dates kept for the site, read as each run begins.
  std::optional<ContentDates> dates_;
  const ContentDates* DatesFor(const RunPlan& plan);
  // The text placed in the pane, until the operator changes it: the pane cannot hold some
  // characters (U+2028, U+2029, U+FDD0) as they are, and a save without an edit must give
  // back what was loaded.
  std::optional<std::string> placed_text_;
  // The encoding the pane's text came in; a save writes it back in the same.
  TextEncoding encoding_ = TextEncoding::kUtf8;
  // While a command runs: what keeps the window painted.
  std::unique_ptr<BusyWindow> busy_;
  // How much the design's geometry is scaled for the user's font (1: not at all).
  double scale_ = 1.0;
  bool first_focus_shown_ = false;  // the first focus has its frame drawn
  // An outer size set before the frame was known, applied again once it is.
  std::optional<QSize> unframed_outer_size_;
};

}  // namespace crear
