#pragma once
// What joins the console's windows to each other, once the main window is
// built (AvviaConsole).  The main window does not know the acceptance
// window, and that window knows the main window only as the send routine
// does (LineaDiInvio, finestra.h): the program connects them here.

class frmMain;

// "C&ollaudo" > "Collaudo decoder..." (mnuCollaudo) opens the one
// acceptance window (frmCollaudo), built at its first use as a window of the
// main window's, centred on the screen, on the main window's port, decoder
// id and dialogs; its run listens to every frame the main window's tick
// decodes.
void CollegaCollaudo(frmMain &principale);
