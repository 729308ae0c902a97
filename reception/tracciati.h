#pragma once
// The layouts of the received frames, as data: for each message id, the
// frame length it requires and the fields its decoded line prints.

#include <QString>
#include <vector>

enum class Conversione : unsigned char {
    Byte,         // one byte, its value in decimal
    Numero,       // unsigned big-endian integer, in decimal
    Testo,        // the bytes themselves, one Latin-1 character each
    TestoErrore,  // the error text of the code in the byte, with no label nor ") "
};

struct Campo {
    QString etichetta;  // carries its own opening parenthesis
    int pos;            // first byte, counted from 1 at the start byte
    // Width in bytes.  For a text field a value <= 0 counts from the frame's
    // length: the field is L + larghezza bytes long.
    int larghezza;
    Conversione conv;
};

struct Tracciato {
    int lunghezza = 0;  // required L, CR LF counted; 0 = any length
    std::vector<Campo> campi;
    bool mostraDecod = true;  // header field "Decod=(" (byte 3)
    bool mostraCrLf = true;   // closing fields "CR=(" and "LF=("
    QString esitoNegativo;    // verdict of a wrong checksum
};

// The layout of message id `id` (0..255), or nullptr when the id has none.
const Tracciato *TracciatoDi(int id);

// The text appended after "Errore=(" for an error code (empty for an
// unknown code).
QString TestoErrore(int codice);
