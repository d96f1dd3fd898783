#pragma once

class QAbstractButton;
class QWidget;

// Enter in any field of a form (line edits, choice lists, date fields) presses its submit button, as
// in a web form: a keyboard user never has to reach for the button.
namespace SubmitOnEnter {
// Watches the fields inside form that exist now; the button is pressed only while enabled.
void install(QWidget* form, QAbstractButton* submit);
} // namespace SubmitOnEnter
