#include "window/message_boxes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace crear {
namespace {

QStyle::StandardPixmap IconFor(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kExclamation:
      return QStyle::SP_MessageBoxWarning;
    case MessageIcon::kInformation:
      return QStyle::SP_MessageBoxInformation;
    case MessageIcon::kQuestion:
      return QStyle::SP_MessageBoxQuestion;
  }
  return QStyle::SP_MessageBoxInformation;
}

// What a screen reader is told of a box: an alert, named by its title, its text as the
// description, so that the text is read out with the buttons.
class AlertAccessible final : public QAccessibleWidget {
 public:
  explicit AlertAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Description) {
      if (const auto* label = widget()->findChild<QLabel*>("text")) return label->text();
    }
    if (kind == QAccessible::Name) return widget()->windowTitle();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* AlertFactory(const QString& key, QObject* object) {
  if (key == QLatin1String(MessageDialog::staticMetaObject.className()) && object->isWidgetType()) {
    return new AlertAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

// A standard button's caption in the user's language, from Qt's own translations of the
// platform's standard buttons ("Avorta", "Reintenta", "Ignora" in Catalan), where the
// program has loaded them; English otherwise.
QString StandardButtonText(const char* english) {
  return QCoreApplication::translate("QPlatformTheme", english);
}

// Wide enough for a window manager to show the whole title beside its own buttons.
int WidthForTitle(const QWidget& box) {
  QFont title_font = box.font();
  title_font.setBold(true);
  const QFontMetrics metrics(title_font);
  return metrics.horizontalAdvance(kApplicationTitle) + 8 * metrics.height();
}

}  // namespace

MessageDialog::MessageDialog(QWidget* parent, const std::string& text, MessageIcon icon,
                             MessageButtons buttons)
    : QDialog(parent),
      kind_(buttons),
      answer_(buttons == MessageButtons::kOk ? MessageAnswer::kOk : MessageAnswer::kAbort) {
  static const bool accessible = [] {
    QAccessible::installFactory(AlertFactory);
    return true;
  }();
  (void)accessible;
  setWindowTitle(kApplicationTitle);
  setWindowModality(Qt::ApplicationModal);
  if (kind_ == MessageButtons::kAbortRetryIgnore) {
    // No close button: the prompt is left through its three buttons only.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
  }

  auto* icon_label = new QLabel(this);
  const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_label->setPixmap(style()->standardIcon(IconFor(icon), nullptr, this).pixmap(icon_size));
  icon_label->setAlignment(Qt::AlignTop);
  auto* text_label = new QLabel(this);
  text_label->setObjectName("text");
  text_label->setTextFormat(Qt::PlainText);  // a path may hold "<b>" or "&lt;"
  text_label->setText(QString::fromStdString(text));
  text_label->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // The row of buttons is a plain layout in the order given, never a QDialogButtonBox,
  // whose order follows each platform's conventions.
  auto* row = new QWidget(this);
  row->setLayoutDirection(Qt::LeftToRight);
  auto* row_layout = new QHBoxLayout(row);
  row_layout->setContentsMargins(0, 0, 0, 0);
  row_layout->addStretch();
  const auto add = [&](const QString& caption, const char* name, MessageAnswer answer) {
    auto* button = new QPushButton(caption, row);
    button->setObjectName(name);
    row_layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, answer] { Answer(answer); });
    buttons_.push_back(button);
    return button;
  };
  QPushButton* first;
  if (kind_ == MessageButtons::kOk) {
    first = add(StandardButtonText("OK"), "ok", MessageAnswer::kOk);
  } else {
    first = add(StandardButtonText("Abort"), "abort", MessageAnswer::kAbort);
    add(StandardButtonText("Retry"), "retry", MessageAnswer::kRetry);
    add(StandardButtonText("Ignore"), "ignore", MessageAnswer::kIgnore);
  }
  first->setDefault(true);
  first->setFocus();

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon_label, 0, 0);
  layout->addWidget(text_label, 0, 1);
  layout->addWidget(row, 1, 0, 1, 2);
  layout->setColumnStretch(1, 1);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumWidth(WidthForTitle(*this));
  layout->setColumnMinimumWidth(1, WidthForTitle(*this) - icon_size);
}

void MessageDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // As QMessageBox does: a screen reader reads an alert out as it appears.
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void MessageDialog::Answer(MessageAnswer answer) {
  answer_ = answer;
  done(static_cast<int>(answer));
}

void MessageDialog::reject() {
  // Escape and the close button: an OK box answers OK; the prompt ignores them.
  if (kind_ == MessageButtons::kOk) Answer(MessageAnswer::kOk);
}

MessageAnswer QtMessageBoxes::Show(QWidget* parent, const std::string& text, MessageIcon icon,
                                   MessageButtons buttons) {
  MessageDialog box(parent, text, icon, buttons);
  box.exec();
  return box.answer();
}

void QtMessageBoxes::ResetMousePointer() {
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
}

}  // namespace crear
