// A window at work on a long command: the platform's busy cursor over it, the user's input
// to it dropped (one command at a time), and its paint kept up while the command works.
#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace crear {

class BusyWindow final : public QObject {
 public:
  // Busy from now until destroyed. `window` must outlive this.
  explicit BusyWindow(QWidget* window);
  ~BusyWindow() override;
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

  // Lets the window repaint and the window system's events through, at most every 50 ms;
  // the user's input to the window is dropped, never handled.
  void Pump();

  // While a box is up, its own cursor: the default one, not the busy one.
  class Interlude final {
   public:
    explicit Interlude(BusyWindow* busy);
    ~Interlude();
    Interlude(const Interlude&) = delete;
    Interlude& operator=(const Interlude&) = delete;

   private:
    bool pushed_ = false;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QElapsedTimer since_pump_;
  bool cursor_set_ = false;
};

}  // namespace crear
