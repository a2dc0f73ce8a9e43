#include "window/form_sitemap.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <cmath>

#include "window/layout.h"

namespace crear {
namespace {

// Line ends are converted in one pass over the bytes; QString::replace moves the rest of the
// text for every batch of matches, which is slow on a sitemap of a hundred megabytes.

// The pane's QString for UTF-8 text: CR LF and a lone CR become LF.
QString EditorString(const std::string& text) {
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      lf += text[i];
      continue;
    }
    lf += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return QString::fromUtf8(lf.data(), static_cast<qsizetype>(lf.size()));
}

// UTF-8 text with CR LF line ends for the pane's raw text, whose blocks are separated by
// U+2029 (and lines within a block by U+2028).
std::string CrLfText(const QString& raw) {
  const QByteArray utf8 = raw.toUtf8();
  std::string text;
  text.reserve(static_cast<std::size_t>(utf8.size()) + static_cast<std::size_t>(utf8.size()) / 32);
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const bool separator = c == '\xE2' && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
                           (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9');
    if (separator || c == '\n') {
      text += "\r\n";
      if (separator) i += 2;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

FormSitemap::FormSitemap(MessageBoxes& boxes, FileSystemFactory factory, QWidget* parent)
    : QWidget(parent), boxes_(boxes), engine_(*this, std::move(factory)) {
  setObjectName("FormSitemap");
  setWindowTitle(kApplicationTitle);
  CreateControls();
  // The load event: the window opens in compact mode.
  DeshabilitaEdicioSitemap();
  cmdCrea->setFocus();
}

FormSitemap::~FormSitemap() = default;

void FormSitemap::CreateControls() {
  auto place = [](QWidget* control, const char* name, QRect twips_rect) {
    control->setObjectName(name);
    control->setGeometry(twips_rect);
    return control;
  };
  Label1 = new QLabel("Servidor Web:", this);
  place(Label1, "Label1", TwipsRect(240, 120, 2055, 255));
  txtServidor = new QLineEdit(this);
  place(txtServidor, "txtServidor", TwipsRect(240, 360, 2535, 375));
  cmdDefecte = new QPushButton("Valors Tavonel", this);
  place(cmdDefecte, "cmdDefecte", TwipsRect(2880, 360, 1575, 375));
  Label2 = new QLabel("Directori F\u00EDsic:", this);
  place(Label2, "Label2", TwipsRect(240, 840, 2535, 255));
  txtDirectori = new QLineEdit(this);
  place(txtDirectori, "txtDirectori", TwipsRect(240, 1080, 2535, 375));
  cmdCrea = new QPushButton("Crea Sitemap", this);
  place(cmdCrea, "cmdCrea", TwipsRect(2880, 1080, 1575, 375));
  cmdCarregaXml = new QPushButton("Carrega Xml", this);
  place(cmdCarregaXml, "cmdCarregaXml", TwipsRect(4680, 600, 1095, 375));
  cmdGravaXml = new QPushButton("Grava Xml", this);
  place(cmdGravaXml, "cmdGravaXml", TwipsRect(4680, 1080, 1095, 375));
  Label3 = new QLabel("Sitemap:", this);
  place(Label3, "Label3", TwipsRect(240, 1560, 2535, 255));
  RichTextBox1 = new QPlainTextEdit(this);
  place(RichTextBox1, "RichTextBox1", TwipsRect(240, 1800, 5535, 2055));
  RichTextBox1->setLineWrapMode(QPlainTextEdit::NoWrap);

  // A vertical line from (4560, 240) to (4560, 1560).
  Line1 = new QFrame(this);
  Line1->setFrameShape(QFrame::VLine);
  Line1->setFrameShadow(QFrame::Sunken);
  place(Line1, "Line1",
        QRect(TwipsToPixels(4560) - 1, TwipsToPixels(240), 3, TwipsToPixels(1560 - 240)));

  for (QPushButton* button : {cmdDefecte, cmdCrea, cmdCarregaXml, cmdGravaXml}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  setTabOrder(cmdCrea, txtServidor);
  setTabOrder(txtServidor, cmdDefecte);
  setTabOrder(cmdDefecte, txtDirectori);
  setTabOrder(txtDirectori, RichTextBox1);
  setTabOrder(RichTextBox1, cmdGravaXml);
  setTabOrder(cmdGravaXml, cmdCarregaXml);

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
  resize(TwipsToPixels(width_twips) - frame.width(), TwipsToPixels(height_twips) - frame.height());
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

void FormSitemap::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyResizeRule();
}

void FormSitemap::ApplyResizeRule() {
  const std::optional<QSize> pane =
      PaneSizeForClient(width() * kTwipsPerPixel, height() * kTwipsPerPixel,
                        RichTextBox1->x() * kTwipsPerPixel, RichTextBox1->y() * kTwipsPerPixel);
  if (!pane) return;
  RichTextBox1->resize(static_cast<int>(std::lround(pane->width() / double(kTwipsPerPixel))),
                       static_cast<int>(std::lround(pane->height() / double(kTwipsPerPixel))));
}

std::string FormSitemap::ServerText() { return txtServidor->text().toStdString(); }

std::string FormSitemap::DirectoryText() { return txtDirectori->text().toStdString(); }

std::string FormSitemap::EditorText() {
  // The raw text keeps non-breaking spaces, which toPlainText() would turn into blanks.
  return CrLfText(RichTextBox1->document()->toRawText());
}

void FormSitemap::SetEditorText(const std::string& text) {
  RichTextBox1->setPlainText(EditorString(text));
}

MessageAnswer FormSitemap::ShowMessage(const std::string& text, MessageIcon icon,
                                       MessageButtons buttons) {
  return boxes_.Show(this, text, icon, buttons);
}

void FormSitemap::ResetMousePointer() {
  unsetCursor();
  boxes_.ResetMousePointer();
}

}  // namespace crear
