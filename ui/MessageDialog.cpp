#include "ui/MessageDialog.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "ui/Form.h"

namespace vendrola {
namespace {

class SimpleMessageDialog : public QDialog {
 public:
  explicit SimpleMessageDialog(const QString& text)
      : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("SimpleMessageDialog"));
    setWindowTitle(QStringLiteral("Vendrola"));
    setWindowModality(Qt::ApplicationModal);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::NoTextInteraction);
    // A line breaks only where it would pass half the screen's width. Left
    // to itself, a wrapping label picks a narrower width of its own and
    // breaks even short messages; so the label is given exactly the width
    // of its widest line as broken at that limit.
    const int limit = screen.width() / 2;
    const QRect lines = message->fontMetrics().boundingRect(
        QRect(0, 0, limit, QWIDGETSIZE_MAX), Qt::TextWordWrap | Qt::TextExpandTabs, text);
    message->setWordWrap(true);
    message->setFixedWidth(qMin(lines.width(), limit));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OK"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A short message would make a box too narrow for its caption.
    const QMargins margins = layout->contentsMargins();
    layout->addSpacerItem(new QSpacerItem(
        CaptionWidth(windowTitle()) - margins.left() - margins.right(), 0, QSizePolicy::Fixed));
  }

  // The wrapped text settles the dialog's height only as it is shown; each
  // new size is centred again.
  void resizeEvent(QResizeEvent* event) override {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize frame = frameGeometry().size();
    move(screen.left() + (screen.width() - frame.width()) / 2,
         screen.top() + (screen.height() - frame.height()) / 2);
    QDialog::resizeEvent(event);
  }

  // Escape (and the close box) press "OK" as well.
  void reject() override { ok_->click(); }

 private:
  QPushButton* ok_;
};

}  // namespace

void ShowMessage(const QString& text) {
  SimpleMessageDialog dialog(text);
  dialog.exec();
}

}  // namespace vendrola
