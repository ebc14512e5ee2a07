#pragma once
// A push button for a status text of any length (the main window's ProgressButton): a text
// wider than the button is drawn cut at the right with an ellipsis, so its start stays
// readable (a centred text wider than its button loses both ends). text() stays the whole
// text. The button asks its layout for its text's width but takes less where the window has
// no room, down to its minimum width. GUI thread only.
#include <QPushButton>

class TElidedButton : public QPushButton {
  Q_OBJECT
public:
  explicit TElidedButton(const QString& text, QWidget* parent = nullptr);

  // The text as drawn at the button's present width.
  QString ShownText() const;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* e) override;
};
