#include "mainwin/forms/ElidedButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

TElidedButton::TElidedButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
  setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

QString TElidedButton::ShownText() const
{
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // The style draws the label centred in the contents rectangle.
  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
  return fontMetrics().elidedText(text(), Qt::ElideRight, contents.width());
}

QSize TElidedButton::minimumSizeHint() const
{
  // As narrow as the minimum width allows; the text is cut to fit.
  return {minimumWidth(), QPushButton::minimumSizeHint().height()};
}

void TElidedButton::paintEvent(QPaintEvent*)
{
  QStylePainter painter(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  opt.text = ShownText();
  painter.drawControl(QStyle::CE_PushButton, opt);
}
