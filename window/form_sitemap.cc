#include "window/form_sitemap.h"

#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "window/layout.h"

// The images built into the window's library: a static library registers them itself.
static void InitWindowResources() { Q_INIT_RESOURCE(window); }

namespace crear {
namespace {

// Buttons whose captions only just fit their designed width: the frame around the caption
// is kept thin, so that the caption is not clipped at its edges.
class NarrowButtonStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_ButtonMargin || metric == PM_DefaultFrameWidth) return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// Makes the caption fit the button's designed width: first with the thin frame above, then,
// where the font is still too wide (DejaVu Sans makes "Carrega Xml" one pixel wider than
// its button), with its letters drawn a little closer together.
void FitCaption(QPushButton* button, QStyle* style) {
  button->setStyle(style);
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const int room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
  const int caption = button->fontMetrics().horizontalAdvance(button->text());
  if (caption <= room) return;
  QFont font = button->font();
  const qreal gaps = std::max<qsizetype>(button->text().size(), 1);
  font.setLetterSpacing(QFont::AbsoluteSpacing, std::max(-1.0, (room - caption - 1) / gaps));
  button->setFont(font);
}

}  // namespace

QIcon ApplicationIcon() {
  // The packaged icon, as the desktop's theme has it; the same images built in otherwise.
  static const bool registered = (InitWindowResources(), true);
  (void)registered;
  QIcon built_in;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    built_in.addFile(QString(":/icons/crear-sitemap-%1.png").arg(size), QSize(size, size));
  }
  return QIcon::fromTheme("crear-sitemap", built_in);
}

FormSitemap::FormSitemap(MessageBoxes& boxes, FileSystemFactory factory, QWidget* parent)
    : QWidget(parent),
      boxes_(boxes),
      factory_(factory),
      engine_(*this, std::move(factory),
              {.observer = this, .dates = [this](const RunPlan& plan) { return DatesFor(plan); }}) {
  setObjectName("FormSitemap");
  setWindowTitle(kApplicationTitle);
  setWindowIcon(ApplicationIcon());
  scale_ = LayoutScaleFor(font());
  CreateControls();
  // The load event: the window opens in compact mode.
  DeshabilitaEdicioSitemap();
  cmdCrea->setFocus();
}

FormSitemap::~FormSitemap() = default;

void FormSitemap::CreateControls() {
  auto place = [](QWidget* control, const char* name, QRect rect) {
    control->setObjectName(name);
    control->setGeometry(rect);
    return control;
  };
  // The design's twips, scaled with the user's font where it is larger than the design's.
  const auto Twips = [this](int left, int top, int width, int height) {
    return ScaledTwipsRect(scale_, left, top, width, height);
  };
  const auto Pixels = [this](int twips) { return ScaledTwipsToPixels(scale_, twips); };
  Label1 = new QLabel("Servidor Web:", this);
  place(Label1, "Label1", Twips(240, 120, 2055, 255));
  txtServidor = new QLineEdit(this);
  place(txtServidor, "txtServidor", Twips(240, 360, 2535, 375));
  cmdDefecte = new QPushButton("Valors Tavonel", this);
  place(cmdDefecte, "cmdDefecte", Twips(2880, 360, 1575, 375));
  Label2 = new QLabel("Directori F\u00EDsic:", this);
  place(Label2, "Label2", Twips(240, 840, 2535, 255));
  txtDirectori = new QLineEdit(this);
  place(txtDirectori, "txtDirectori", Twips(240, 1080, 2535, 375));
  cmdCrea = new QPushButton("Crea Sitemap", this);
  place(cmdCrea, "cmdCrea", Twips(2880, 1080, 1575, 375));
  cmdCarregaXml = new QPushButton("Carrega Xml", this);
  place(cmdCarregaXml, "cmdCarregaXml", Twips(4680, 600, 1095, 375));
  cmdGravaXml = new QPushButton("Grava Xml", this);
  place(cmdGravaXml, "cmdGravaXml", Twips(4680, 1080, 1095, 375));
  Label3 = new QLabel("Sitemap:", this);
  place(Label3, "Label3", Twips(240, 1560, 2535, 255));
  RichTextBox1 = new QPlainTextEdit(this);
  place(RichTextBox1, "RichTextBox1", Twips(240, 1800, 5535, 2055));
  RichTextBox1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to "Grava Xml" as the focus order says; it never types into the sitemap.
  RichTextBox1->setTabChangesFocus(true);
  // Until the operator edits the pane, a save writes back the text that was placed in it.
  connect(RichTextBox1->document(), &QTextDocument::contentsChanged, this,
          [this] { placed_text_.reset(); });

  // A vertical line from (4560, 240) to (4560, 1560).
  Line1 = new QFrame(this);
  Line1->setFrameShape(QFrame::VLine);
  Line1->setFrameShadow(QFrame::Sunken);
  place(Line1, "Line1", QRect(Pixels(4560) - 1, Pixels(240), 3, Pixels(1560 - 240)));

  // Each label names its control to screen readers; the captions keep no access key.
  Label1->setBuddy(txtServidor);
  Label2->setBuddy(txtDirectori);
  Label3->setBuddy(RichTextBox1);

  auto* narrow = new NarrowButtonStyle;
  narrow->setParent(this);
  for (QPushButton* button : {cmdCarregaXml, cmdGravaXml}) FitCaption(button, narrow);
  for (QPushButton* button : {cmdDefecte, cmdCrea, cmdCarregaXml, cmdGravaXml}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(this);
  }
  setTabOrder(cmdCrea, txtServidor);
  setTabOrder(txtServidor, cmdDefecte);
  setTabOrder(cmdDefecte, txtDirectori);
  setTabOrder(txtDirectori, RichTextBox1);
  setTabOrder(RichTextBox1, cmdGravaXml);
  setTabOrder(cmdGravaXml, cmdCarregaXml);

  // Shortcuts that need no caption: each presses its button, so that it does exactly what
  // the button does, and only while the button is there to press.
  const auto shortcut = [this](const QKeySequence& keys, QPushButton* button) {
    auto* action = new QShortcut(keys, this);
    connect(action, &QShortcut::activated, button, [button] {
      if (button->isVisibleTo(button->window()) && button->isEnabled()) button->click();
    });
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), cmdGravaXml);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), cmdCarregaXml);
  shortcut(QKeySequence(Qt::Key_F5), cmdCrea);

  // The folder field offers the platform's folder dialog at its trailing edge, and
  // completes folder names as they are typed.
  QAction* pick = txtDirectori->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                          QLineEdit::TrailingPosition);
  pick->setObjectName("pickFolder");
  pick->setToolTip(Label2->text().chopped(1));
  connect(pick, &QAction::triggered, this, [this] {
    const QString folder =
        QFileDialog::getExistingDirectory(this, Label2->text().chopped(1), txtDirectori->text());
    if (!folder.isEmpty()) txtDirectori->setText(QDir::toNativeSeparators(folder));
  });
  auto* folders = new QFileSystemModel(this);
  folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  folders->setRootPath(QString());
  auto* completer = new QCompleter(folders, this);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  txtDirectori->setCompleter(completer);
  setAcceptDrops(true);

  connect(cmdCrea, &QPushButton::clicked, this, &FormSitemap::cmdCrea_Click);
  connect(cmdDefecte, &QPushButton::clicked, this, &FormSitemap::cmdDefecte_Click);
  connect(cmdCarregaXml, &QPushButton::clicked, this, &FormSitemap::cmdCarregaXml_Click);
  connect(cmdGravaXml, &QPushButton::clicked, this, &FormSitemap::cmdGravaXml_Click);
}

void FormSitemap::DeshabilitaEdicioSitemap() {
  Label3->hide();
  RichTextBox1->hide();
  cmdGravaXml->hide();
  SetOuterSize(4725, 2205);
}

void FormSitemap::HabilitaEdicioSitemap() {
  Label3->show();
  RichTextBox1->show();
  cmdGravaXml->show();
  if (!isMaximized()) SetOuterSize(6045, 4515);
  setWindowState(windowState() | Qt::WindowMaximized);
}

void FormSitemap::SetOuterSize(int width_twips, int height_twips) {
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.isNull()) unframed_outer_size_ = QSize(width_twips, height_twips);
  resize(ScaledTwipsToPixels(scale_, width_twips) - frame.width(),
         ScaledTwipsToPixels(scale_, height_twips) - frame.height());
}

void FormSitemap::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager adds its frame after the window is first shown, and moves it as it
  // does; the outer size asked for before then must include that frame.
  const QSize frame = frameGeometry().size() - geometry().size();
  if (unframed_outer_size_ && !frame.isNull() && !isMaximized()) {
    SetOuterSize(unframed_outer_size_->width(), unframed_outer_size_->height());
  }
  if (!frame.isNull()) unframed_outer_size_.reset();
}

bool FormSitemap::eventFilter(QObject* watched, QEvent* event) {
  // The first focus shows its frame, as after a key: Qt draws it only once the keyboard has
  // moved the focus, and a window that opens with none drawn seems to have no focus at all.
  if (event->type() == QEvent::FocusIn && !first_focus_shown_) {
    first_focus_shown_ = true;
    setAttribute(Qt::WA_KeyboardFocusChange);
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button != nullptr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// What a drop on the window means: a folder to take, or a sitemap to load from its folder.
std::optional<std::pair<QString, bool>> DroppedFolder(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return std::nullopt;
  const QFileInfo info(url.toLocalFile());
  if (info.isDir()) return std::pair(info.absoluteFilePath(), false);
  if (info.isFile() && info.fileName() == QLatin1String(kSitemapFileName)) {
    return std::pair(info.absolutePath(), true);
  }
  return std::nullopt;
}

void FormSitemap::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedFolder(event->mimeData())) event->acceptProposedAction();
}

void FormSitemap::dropEvent(QDropEvent* event) {
  const std::optional<std::pair<QString, bool>> dropped = DroppedFolder(event->mimeData());
  if (!dropped) return;
  event->acceptProposedAction();
  txtDirectori->setText(QDir::toNativeSeparators(dropped->first));
  if (dropped->second) cmdCarregaXml->click();  // a sitemap.xml: loaded as "Carrega Xml" does
}

void FormSitemap::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyResizeRule();
}

void FormSitemap::ApplyResizeRule() {
  // In the design's twips, so that the margins scale with the rest of the layout.
  const double twips = kTwipsPerPixel / scale_;
  const std::optional<QSize> pane = PaneSizeForClient(
      width() * twips, height() * twips, RichTextBox1->x() * twips, RichTextBox1->y() * twips);
  if (!pane) return;
  RichTextBox1->resize(static_cast<int>(std::lround(pane->width() / twips)),
                       static_cast<int>(std::lround(pane->height() / twips)));
}

std::string FormSitemap::ServerText() { return txtServidor->text().toStdString(); }

std::string FormSitemap::DirectoryText() { return txtDirectori->text().toStdString(); }

std::string FormSitemap::EditorText() const {
  if (placed_text_) return *placed_text_;
  // The raw text keeps non-breaking spaces, which toPlainText() would turn into blanks.
  return CrLfText(RichTextBox1->document()->toRawText().toStdString());
}

void FormSitemap::SetEditorText(const std::string& text) { PlaceText(text, TextEncoding::kUtf8); }

void FormSitemap::PlaceText(std::string text, TextEncoding encoding) {
  // In pieces of whole lines, each turned into the pane's line ends as it goes in: the pane
  // gets no copy of the whole text besides its document, and the window is repainted
  // between pieces. The document keeps no undo history of the load.
  constexpr std::size_t kPiece = 1 << 20;
  QTextDocument* document = RichTextBox1->document();
  const bool undo = document->isUndoRedoEnabled();
  document->setUndoRedoEnabled(false);
  RichTextBox1->clear();
  QTextCursor cursor(document);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.size();
    if (text.size() - at > kPiece) {
      end = text.find('\n', at + kPiece);
      end = end == std::string::npos ? text.size() : end + 1;
    }
    const std::string lines = PaneText(std::string_view(text).substr(at, end - at));
    cursor.insertText(QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())));
    at = end;
    if (busy_) busy_->Pump();
  }
  document->setUndoRedoEnabled(undo);
  RichTextBox1->moveCursor(QTextCursor::Start);
  placed_text_ = std::move(text);
  encoding_ = encoding;
}

void FormSitemap::WhileBusy(const std::function<void()>& command) {
  busy_ = std::make_unique<BusyWindow>(this);
  struct Done {
    std::unique_ptr<BusyWindow>& busy;
    ~Done() { busy.reset(); }
  } done{busy_};
  command();
}

const ContentDates* FormSitemap::DatesFor(const RunPlan& plan) {
  // The settings' dates file, else the one a command-line run keeps beside the site's own
  // sitemap.xml; read, never written, and never fetched.
  const std::string path = plan.outputs.dates
                               ? *plan.outputs.dates
                               : BuildCorrectPath(DirectoryText(), kSitemapFileName) + ".dates";
  dates_.emplace(ContentDates::Read(path));
  return &*dates_;
}

void FormSitemap::OnProgress(const RunStats&) {
  if (busy_) busy_->Pump();
}

MessageAnswer FormSitemap::ShowMessage(const std::string& text, MessageIcon icon,
                                       MessageButtons buttons) {
  const BusyWindow::Interlude pointer(busy_.get());
  return boxes_.Show(this, text, icon, buttons);
}

void FormSitemap::ResetMousePointer() {
  unsetCursor();
  boxes_.ResetMousePointer();
}

}  // namespace crear
