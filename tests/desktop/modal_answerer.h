// Answers the next modal dialog of a view test: the dialog is found once it is the active modal
// widget, and answer is called with it (click a button, type, press a key).
#pragma once

#include <QWidget>
#include <functional>

namespace brisken::testing {

// Arms a zero-interval timer that waits for a modal widget and answers it; call before the code
// that opens the dialog. Gives up after timeout_ms and fails the current test then.
void AnswerNextModal(std::function<void(QWidget* modal)> answer, int timeout_ms = 20000);

// Clicks the button whose text (mnemonic "&" removed) is text in the modal widget.
void ClickButtonNamed(QWidget* modal, const QString& text);

}  // namespace brisken::testing
