#pragma once
// Attaches the three card observers to the card control, in the order the program uses:
// MainFormNotify (reports to the main window), CardAnimation with the card-access window TSCAccessForm,
// and CardLog (its notice on the program's error window ErrorFrm). The control owns them from then on.
#include "card/MainFormNotify.h"

class CardControl;

void AttachCardObservers(CardControl& control, MainFormNotify::MainFormProvider mainForm);
