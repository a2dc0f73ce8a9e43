// Tests of window/layout.{h,cc}: the window's geometry rules, apart from any window.
#include "window/layout.h"

#include <optional>

#include <QSize>
#include <QString>
#include <QTest>

namespace crear {

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void resizeRuleForClientAreas() {
    // Twips: client width and height, then the pane's width and height (0 for no change).
    const struct {
      double width, height;
      int pane_width, pane_height;
    } cases[] = {
        {5925, 4005, 5525, 1965},  // the designed client area
        {5925, 2040, 0, 0},        // no height left
        {400, 4005, 0, 0},         // no width left
        {5925, 2041.5, 5525, 2},   // 1.5 rounds to the even 2
        {5925, 2042.5, 5525, 2},   // 2.5 rounds to the even 2
        {400.5, 2043, 0, 3},       // 0.5 rounds to 0: no width
        {401.5, 2043, 2, 3},
    };
    for (const auto& c : cases) {
      const std::optional<QSize> pane = PaneSizeForClient(c.width, c.height, 240, 1800);
      const QByteArray row = QString("client %1 x %2").arg(c.width).arg(c.height).toUtf8();
      QVERIFY2(pane.has_value() == (c.pane_width > 0), row.constData());
      if (pane) QVERIFY2(*pane == QSize(c.pane_width, c.pane_height), row.constData());
    }
  }
};

}  // namespace crear

QTEST_MAIN(crear::LayoutTest)
#include "layout_test.moc"
