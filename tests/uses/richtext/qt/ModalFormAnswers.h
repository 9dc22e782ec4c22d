// Test support: answers to the kit's modal forms under the Qt host, as a user would give
// them. Each step names the form class it is for; a timer runs the front step once such a
// form is the current modal form and waits for the user (no modal result yet); a step may
// open further modal forms, which the next steps answer. A modal form
// that no step is for is cancelled and fails the test; steps left over fail it at the end.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "KV.Forms.FMX.h"

namespace lmrtest {

class TModalFormAnswers {
 public:
  TModalFormAnswers() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Answer(); });
    FTimer.start();
  }
  ~TModalFormAnswers() {
    FTimer.stop();
    EXPECT_TRUE(FSteps.empty()) << FSteps.size() << " form(s) the test expected did not show";
  }
  TModalFormAnswers(const TModalFormAnswers&) = delete;
  TModalFormAnswers& operator=(const TModalFormAnswers&) = delete;

  // Act answers the next form of class TForm after the steps queued so far.
  template <class TForm>
  void Then(std::function<void(TForm* Form)> Act) {
    FSteps.push_back(Step<TForm>(std::move(Act)));
  }
  // Act answers the very next modal form, a TForm: one that a running step opens.
  template <class TForm>
  void Next(std::function<void(TForm* Form)> Act) {
    FSteps.push_front(Step<TForm>(std::move(Act)));
  }
  bool Done() const { return FSteps.empty(); }

 private:
  struct TStep {
    std::function<bool(TkvForm*)> IsFor;
    std::function<void(TkvForm*)> Act;
  };

  template <class TForm>
  static TStep Step(std::function<void(TForm* Form)> Act) {
    return {[](TkvForm* F) { return dynamic_cast<TForm*>(F) != nullptr; },
            [Act = std::move(Act)](TkvForm* F) { Act(static_cast<TForm*>(F)); }};
  }

  void Answer() {
    TkvForm* Modal = TkvForm::CurrentModalForm();
    if (!Modal || Modal->ModalResult() != mrNone) return;
    // A step may run the event loop or open another modal form: its own form waits meanwhile.
    if (std::find(FAnswering.begin(), FAnswering.end(), Modal) != FAnswering.end()) return;
    if (FSteps.empty() || !FSteps.front().IsFor(Modal)) {
      ADD_FAILURE() << "a modal form the test did not expect: " << UTF16ToUTF8(Modal->Caption());
      Modal->SetModalResult(mrCancel);
      return;
    }
    // Run from a timer of its own: this one does not fire again while its slot runs, and the
    // step's own modal forms need it.
    FAnswering.push_back(Modal);
    QTimer::singleShot(0, &FTimer, [this, Modal, Act = std::move(FSteps.front().Act)] {
      Act(Modal);
      FAnswering.erase(std::find(FAnswering.begin(), FAnswering.end(), Modal));
    });
    FSteps.pop_front();
  }

  QTimer FTimer;
  std::deque<TStep> FSteps;
  std::vector<TkvForm*> FAnswering;  // the forms whose steps are running, innermost last
};

}  // namespace lmrtest
