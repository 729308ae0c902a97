#pragma once
// What joins the windows of the console to each other.  The main window
// knows no window beside it that sees only what it shows; the program
// connects them here, once the main window is built (AvviaConsole).

class frmMain;

// "C&ollaudo" > "Collaudo decoder..." (mnuCollaudo) opens the one
// acceptance window (frmCollaudo), built at its first use as a window of the
// main window's, centred on the screen, on the main window's port, decoder
// id and dialogs; its run listens to every frame the main window's tick
// decodes.
void CollegaCollaudo(frmMain &principale);
