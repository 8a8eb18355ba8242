#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "ModalPilot.h"

namespace {

// A box the write's worker brings up while the pilot is still looking at the progress window must be
// answered: before, the pilot waited inside its own timer, the box's modal loop ran inside that wait, and
// the timer never fired again to answer it.
TEST(ModalPilot, AnswersABoxThatComesUpWhileItLooksAtAnotherWindow) {
  tour::ModalPilot pilot;
  QDialog progress;
  progress.setWindowTitle("progress");
  bool answered = false;
  pilot.Set({[&](QWidget* w) { return w == &progress; },  // watched, not answered
             [&](QWidget* w) {
               auto* box = qobject_cast<QMessageBox*>(w);
               if (!box) return false;
               answered = true;
               box->accept();
               return true;
             }});
  QTimer::singleShot(80, [&] {
    QMessageBox box(QMessageBox::Information, "Tessaro", "Write process completed successfully", QMessageBox::Ok);
    QTimer::singleShot(3000, &box, [&box] { box.reject(); });  // a pilot that hangs fails instead
    box.exec();
    progress.accept();
  });
  progress.exec();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(pilot.Unexpected().isEmpty());
}

TEST(ModalPilot, ClosesAWindowNobodyTakesAndWritesItDown) {
  tour::ModalPilot pilot;
  pilot.Set({[](QWidget*) { return false; }});
  QMessageBox box(QMessageBox::Question, "Tessaro", "Save changes?", QMessageBox::Yes | QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  QTimer::singleShot(3000, &box, [&box] { box.done(-1); });
  EXPECT_EQ(box.exec(), int(QMessageBox::No));
  ASSERT_EQ(pilot.Unexpected().size(), 1);
  EXPECT_TRUE(pilot.Unexpected().front().contains("Save changes?"));
}

// Our Yes/No boxes ignore Escape, as the system's own do: the pilot ends one with No instead of waiting.
TEST(ModalPilot, EndsAQuestionThatIgnoresEscapeWithNo) {
  class Question : public QDialog {
   public:
    Question() {
      setWindowTitle("Tessaro");
      auto* yes = new QPushButton("&Yes", this);
      auto* no = new QPushButton("&No", this);
      no->move(0, 40);
      connect(yes, &QPushButton::clicked, this, [this] { done(6); });
      connect(no, &QPushButton::clicked, this, [this] { done(7); });
    }
    void reject() override {}  // no Cancel button: Escape does nothing
  };
  tour::ModalPilot pilot;
  pilot.Set({});
  Question box;
  QTimer::singleShot(3000, &box, [&box] { box.done(-1); });  // a pilot that hangs fails instead
  EXPECT_EQ(box.exec(), 7);
  EXPECT_EQ(pilot.Unexpected().size(), 1);
}

}  // namespace
